/*
 * Paints one calendar day as a custom button. The constructor boils the day's records down to
 * marks, a has-records flag and a text summary, and keeps none of the records themselves. The size
 * hints and paintEvent share one vertical layout, a 6-pixel inset, the day number, a 4-pixel gap
 * and then a line per mark, so a change to one has to be made in the other.
 */
#include "history/DayCell.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QPainter>

namespace lark {

DayCell::DayCell(const QDate &date, const QList<RecordEntry> &entries, bool today, QWidget *parent)
    : QAbstractButton(parent), m_date(date), m_marks(CalendarMonth::marks(entries)), m_hasRecords(!entries.isEmpty()),
      m_today(today)
{
    setObjectName(QStringLiteral("day:%1").arg(date.toString(Qt::ISODate)));
    setAccessibleName(CalendarMonth::accessibilitySummary(date, entries));
    setToolTip(accessibleName());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

void DayCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize DayCell::sizeHint() const
{
    // The day number, then one line per mark, inside a 6-point inset.
    const int day = QFontMetrics(Theme::sansFont(15)).height();
    const int mark = QFontMetrics(larkMeta()).height() + 2;
    // The taller of the floor and the content wins. With an 18-pixel day line and 14-pixel mark
    // lines, two marks give 12 + 18 + 4 + 2 * 16 = 66, raised to 72, and three give 82.
    return {90, std::max(minimumHeight, 12 + day + 4 + mark * static_cast<int>(m_marks.size()))};
}

// Never shorter than its marks: a short window scrolls the month rather than
// dropping what was practised on a day.
QSize DayCell::minimumSizeHint() const
{
    return {10, sizeHint().height()};
}

void DayCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(m_hasRecords ? ScorePalette::accent.ink(0.12) : Ink{Tone::secondary, 0.06}, pal));
    p.drawRoundedRect(box, 8, 8);
    if (m_selected || hasFocus()) {
        QPen pen(ScorePalette::accent.in(pal));
        pen.setWidthF(m_selected ? 2 : 1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
    }

    const QRect inner = rect().adjusted(6, 6, -6, -6);
    QFont dayFont = Theme::sansFont(15);
    dayFont.setBold(m_today);
    p.setFont(dayFont);
    p.setPen(Theme::color(Tone::primary, pal));
    const int dayHeight = QFontMetrics(dayFont).height();
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), dayHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_date.day()));

    int y = inner.top() + dayHeight + 4;
    const QFont base = larkMeta();
    for (const CalendarMonth::Mark &mark : m_marks) {
        const int lineHeight = QFontMetrics(base).height();
        // A mark may reach 4 pixels into the bottom inset; the first that would go further ends
        // the list.
        if (y + lineHeight > inner.bottom() + 4)
            break;
        const QColor mc = ScorePalette::forModule(mark.module).in(pal);
        const int icon = 12;
        p.drawPixmap(QPoint(inner.left(), y + (lineHeight - icon) / 2),
                     Icons::pixmap(moduleKind::symbol(mark.module), icon, mc, devicePixelRatioF()));
        const QRect textBox(inner.left() + icon + 3, y, std::max(0, inner.width() - icon - 3), lineHeight);
        QString text = mark.scored ? CalendarMonth::markText(mark) : moduleKind::shortTitle(mark.module);
        // One line: shrink to 80 % first, then elide.
        QFont f = base;
        // The tolerance keeps the last step, since repeated subtraction lands just under 0.8. A
        // 20-pixel font is tried at 20, 19, 18, 17 and 16, and text still too wide is elided at
        // 16.
        for (double scale = 1.0; scale >= 0.8 - 1e-9; scale -= 0.05) {
            f.setPixelSize(qRound(base.pixelSize() * scale));
            if (QFontMetrics(f).horizontalAdvance(text) <= textBox.width())
                break;
        }
        text = QFontMetrics(f).elidedText(text, Qt::ElideRight, textBox.width());
        p.setFont(f);
        // A scored mark without a best score takes the colour of a poor one.
        if (!mark.scored)
            p.setPen(Theme::color(Tone::secondary, pal));
        else
            p.setPen(mark.best ? scoreColor(*mark.best).in(pal) : ScorePalette::poor.in(pal));
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
        y += lineHeight + 2;
    }
}

} // namespace lark
