/*
 * Gives its content a margin and paints only an outline with no fill, so the background behind the
 * card stays visible.
 */
#include "setup/SetupCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lark {

SetupCard::SetupCard(Ink border, int spacing, QWidget *parent) : QFrame(parent), m_border(border)
{
    setFixedWidth(cardWidth);
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(margin, margin, margin, margin);
    m_content->setSpacing(spacing);
}

void SetupCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side centres the 1-pixel pen on whole pixels, which keeps the line
    // sharp and uncut.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(QPen(Theme::color(m_border, palette()), 1));
    p.drawPath(path);
}

} // namespace lark
