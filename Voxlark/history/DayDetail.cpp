/*
 * Builds the list for one day in the constructor: a title, then either a line saying there are no
 * records or one flat button per record, in the order given. The widget has no way to change its
 * day or records, so another day needs a new DayDetail. A click hands the record's id to AppState
 * and switches the sidebar to the history page.
 */
#include "history/DayDetail.h"

#include "records/HistoryText.h"
#include "state/AppState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

DayDetail::DayDetail(AppState &app, const QDate &date, const QList<RecordEntry> &entries, QWidget *parent)
    : QWidget(parent), m_date(date)
{
    setObjectName(QStringLiteral("dayDetail"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *title = new QLabel(HistoryText::dayWithWeekday(date), this);
    title->setFont(larkHeading());
    title->setObjectName(QStringLiteral("dayTitle"));
    v->addWidget(title);
    if (entries.isEmpty()) {
        auto *none = new InkLabel(QStringLiteral("这一天没有训练记录"), {Tone::secondary}, this);
        none->setObjectName(QStringLiteral("noRecords"));
        v->addWidget(none);
    }
    for (const RecordEntry &e : entries) {
        auto *row = new QPushButton(this);
        row->setObjectName(QStringLiteral("dayRow"));
        row->setFlat(true);
        row->setToolTip(QStringLiteral("在历史记录中查看"));
        row->setCursor(Qt::PointingHandCursor);
        // QPushButton takes its size from its own text and icon, both empty here, and not from the
        // layout inside it, so the row needs this floor.
        row->setMinimumHeight(34);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(6, 4, 6, 4);
        const QColor mc = ScorePalette::forModule(e.meta.module).in(palette());
        auto *icon = new QLabel(row);
        icon->setPixmap(Icons::pixmap(moduleKind::symbol(e.meta.module), 14, mc, devicePixelRatioF()));
        h->addWidget(icon);
        auto *module =
            new InkLabel(moduleKind::title(e.meta.module), ScorePalette::forModule(e.meta.module).ink(), row);
        h->addWidget(module);
        h->addWidget(new InkLabel(HistoryText::shortTime(e.meta.date), {Tone::secondary}, row));
        if (e.meta.source) {
            auto *source = new InkLabel(e.meta.source->title, {Tone::secondary}, row);
            // One line; a longer title ends in "…" rather than at the edge.
            source->setMaxLines(1);
            source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // The ignored width keeps a long title from widening the row, and the stretch pushes
            // the score and chevron to the right edge, as addStretch does for a record without a
            // source.
            h->addWidget(source, 1);
        } else {
            h->addStretch(1);
        }
        if (e.meta.totalScore) {
            auto *score = new InkLabel(HistoryText::truncatedScore(*e.meta.totalScore) + QStringLiteral(" 分"),
                                       scoreColor(*e.meta.totalScore).ink(), row);
            QFont bold = larkBody();
            bold.setBold(true);
            score->setFont(bold);
            score->setObjectName(QStringLiteral("dayRowScore"));
            h->addWidget(score);
        }
        auto *chevron = new QLabel(row);
        chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 12, Theme::color(Tone::tertiary, palette()),
                                         devicePixelRatioF()));
        h->addWidget(chevron);
        // Has to follow the last label added: a label left out would take the mouse from the
        // button beneath it.
        for (QLabel *l : row->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString id = e.meta.id;
        connect(row, &QPushButton::clicked, this, [&app, id] {
            // The id goes first, because the switch below can bring the history page on screen at
            // once.
            app.setPendingHistoryID(id);
            app.setSelection(SidebarItem::history());
        });
        v->addWidget(row);
    }
}

} // namespace lark
