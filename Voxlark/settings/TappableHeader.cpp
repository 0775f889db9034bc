/*
 * Draws a checkable button as a section heading, with the checked state standing for "open". The
 * size hints and the painting share the constants below, so the room asked for and the room drawn
 * in stay in step. A click flips the state through QAbstractButton and emits its signals, while
 * setExpanded changes it without them.
 */
#include "settings/TappableHeader.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>

namespace lark {

namespace {
constexpr int chevronSize = 14;
constexpr int chevronGap = 6;
constexpr int padTop = 10;
constexpr int padBottom = 4;
} // namespace

TappableHeader::TappableHeader(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFont(larkHeading());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TappableHeader::setExpanded(bool expanded)
{
    // Blocked so that code setting the header to match its section is not called back through
    // toggled by its own change.
    const QSignalBlocker blocker(this);
    setChecked(expanded);
    update();
}

QSize TappableHeader::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 2 is the left inset used in paintEvent and the 4 is spare room at the right: a title 100
    // pixels wide asks for 2 + 14 + 6 + 100 + 4 = 126.
    return {2 + chevronSize + chevronGap + fm.horizontalAdvance(text()) + 4,
            padTop + std::max(fm.height(), chevronSize) + padBottom};
}

QSize TappableHeader::minimumSizeHint() const
{
    // Leaves 20 pixels for the title, 42 in all; paintEvent elides a title that does not fit.
    return {2 + chevronSize + chevronGap + 20, sizeHint().height()};
}

void TappableHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect body = rect().adjusted(2, padTop, 0, -padBottom);
    const QColor ink = Theme::color(isEnabled() ? Tone::primary : Tone::tertiary, palette());
    const QPixmap mark = Icons::pixmap(isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                       chevronSize, Theme::color(Tone::secondary, palette()), devicePixelRatioF());
    p.drawPixmap(QPoint(body.left(), body.center().y() - chevronSize / 2 + 1), mark);
    p.setPen(ink);
    p.setFont(font());
    const QRect textRect = body.adjusted(chevronSize + chevronGap, 0, 0, 0);
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus()) {
        QPen focus(Theme::color(Tone::accent, palette()));
        focus.setStyle(Qt::DotLine);
        p.setPen(focus);
        // The right edge is taken in by 1 because a one-pixel pen draws a rectangle one pixel
        // wider than its size, which would fall outside the widget.
        p.drawRect(rect().adjusted(0, padTop - 2, -1, -padBottom + 1));
    }
}

} // namespace lark
