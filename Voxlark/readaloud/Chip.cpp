/*
 * Draws a text in a rounded capsule just large enough for it; paintEvent replaces the drawing of
 * QLabel, which still holds the text, font and margins.
 */
#include "readaloud/Chip.h"

#include "widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace lark {

Chip::Chip(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(larkMeta());
    setContentsMargins(6, 2, 6, 2);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 12 and 4 are the margins set in the constructor, 6 + 6 and 2 + 2, and must change with
    // them: a text of 40 by 15 pixels asks for 52 by 19.
    return {fm.horizontalAdvance(text()) + 12, fm.height() + 4};
}

QSize Chip::minimumSizeHint() const
{
    return sizeHint();
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, Theme::color(ScorePalette::accent.ink(0.15), palette()));
    p.setPen(Theme::color(Tone::primary, palette()));
    p.setFont(font());
    p.drawText(contentsRect(), Qt::AlignCenter, text());
}

} // namespace lark
