/*
 * Keeps outside text literal in tooltips: only text that Qt might take for markup is escaped, the
 * rest passes unchanged.
 */
#include "widgets/PlainToolTip.h"

#include <QTextDocument>
#include <QWidget>

namespace lark {

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
}

} // namespace lark
