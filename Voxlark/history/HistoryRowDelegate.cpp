/*
 * Paints and sizes the history list's rows from the model's Row records rather than through the
 * base class's painting. The row number of the index picks the Row; sizeHint and paint both branch
 * on header or record. For a record, paint works inwards from both edges: the icon takes the left,
 * the score the right, and the title gets the width left between them.
 */
#include "history/HistoryRowDelegate.h"

#include "history/HistoryListModel.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QPainter>

namespace lark {

HistoryRowDelegate::HistoryRowDelegate(const HistoryListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Width comes from the option and only the height varies, so the text must fit these fixed
    // heights whatever the font.
    const bool header = m_model.isHeader(index.row());
    return {option.rect.width(), header ? headerHeight : rowHeight};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HistoryListModel::Row &row = m_model.rowAt(index.row());
    const QPalette &pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(10, 0, -10, 0);
    // Headers leave before the highlight code, so they show neither selection nor hover; this
    // early way out needs its own restore() to balance the save() above.
    if (row.header) {
        painter->setFont(larkMeta());
        painter->setPen(Theme::color(Tone::secondary, pal));
        painter->drawText(r.adjusted(2, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::color(ScorePalette::accent.ink(0.16), pal));
        painter->drawRoundedRect(QRectF(option.rect.adjusted(4, 2, -4, -2)), 8, 8);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::color(ScorePalette::accent.ink(0.06), pal));
        painter->drawRoundedRect(QRectF(option.rect.adjusted(4, 2, -4, -2)), 8, 8);
    }
    const int iconSize = 16;
    const QRect iconBox(r.left(), r.top(), 20, r.height());
    const QPixmap icon =
        Icons::pixmap(moduleKind::symbol(row.module), iconSize, ScorePalette::forModule(row.module).in(pal),
                      painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(QPoint(iconBox.center().x() - iconSize / 2, iconBox.center().y() - iconSize / 2), icon);

    // QRect::right() is the last pixel inside. For an option 320 wide at x 0, r spans 10 to 309
    // and the text starts at 29 + 8 = 37. A score 24 wide moves right to 277, so the title gets
    // 240 instead of 272.
    int right = r.right();
    if (row.score) {
        QFont bold = larkBody();
        bold.setBold(true);
        const QString text = m_model.data(index, HistoryListModel::ScoreRole).toString();
        const int w = QFontMetrics(bold).horizontalAdvance(text);
        painter->setFont(bold);
        painter->setPen(scoreColor(*row.score).in(pal));
        painter->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= w + 8;
    }
    const int textLeft = iconBox.right() + 8;
    // A very narrow row could make the difference negative, hence the floor of 0.
    const QRect textBox(textLeft, r.top() + 6, std::max(0, right - textLeft), r.height() - 12);
    const QFont titleFont = larkBody();
    painter->setFont(titleFont);
    painter->setPen(Theme::color(Tone::primary, pal));
    const QString title = QFontMetrics(titleFont).elidedText(row.text, Qt::ElideRight, textBox.width());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignTop, title);
    painter->setFont(larkMeta());
    painter->setPen(Theme::color(Tone::secondary, pal));
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignBottom, row.time);
    painter->restore();
}

} // namespace lark
