/*
 * Builds the button around an icon that takes its colour from the palette; `parent` owns the
 * result, and without one the caller does.
 */
#include "widgets/IconButton.h"

#include "widgets/Icons.h"

#include <QToolButton>

namespace lark {

QToolButton *iconButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace lark
