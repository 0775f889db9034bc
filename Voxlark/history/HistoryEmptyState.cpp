/*
 * Centres an icon and a heading by putting equal stretches above and below them, and draws the
 * icon again when the palette changes, because a pixmap keeps the colour it was rendered with.
 */
#include "history/HistoryEmptyState.h"

#include "history/HistoryLabel.h"
#include "widgets/Icons.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lark {

HistoryEmptyState::HistoryEmptyState(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_title(new HistoryLabel(title, {Tone::secondary}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    QFont f = larkHeading();
    f.setPixelSize(20);
    m_title->setFont(f);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    applyLook();
}

QString HistoryEmptyState::title() const { return m_title->text(); }

void HistoryEmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The title resolves its own colour on a palette change, so the icon alone has to be redone
    // here.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

void HistoryEmptyState::applyLook()
{
    m_icon->setPixmap(Icons::pixmap(m_symbol, 44, Theme::color(Tone::tertiary, palette()), devicePixelRatioF()));
}

} // namespace lark
