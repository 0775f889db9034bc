/*
 * Paints a rounded, tinted background behind a vertical layout that callers fill through
 * content().
 */
#include "history/TintedBox.h"

#include "widgets/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace lark {

TintedBox::TintedBox(int spacing, QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(spacing);
    m_layout->setAlignment(Qt::AlignTop);
}

void TintedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is worked out from the palette at each paint, so it follows a palette change.
    p.setBrush(Theme::color(Ink{Tone::secondary, 0.08}, palette()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace lark
