/*
 * Shows one month of practice as a day grid, with the streak, the detail of one day and a trend,
 * drawn from one loaded Data value. A change of month, zone or history, or a chosen day outside
 * the month, leads to reload, which reads on the background pool; a watcher brings the result back
 * to apply, which redraws only when something differs. Each reload takes a new generation number,
 * so a late result cannot replace a newer one. The shown month and the selected day are what the
 * user changes.
 */
#include "history/DashboardView.h"

#include "history/DayCell.h"
#include "history/DayDetail.h"
#include "history/TrendChart.h"
#include "records/HistoryText.h"
#include "state/AppState.h"
#include "util/ThreadPools.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace lark {

namespace {
// Takes over the given label by moving it into the new box. The icon is made for the parent's
// pixel ratio, so that it stays sharp on a scaled screen.
QWidget *labelWithIcon(const QString &symbol, QLabel *text, const QColor &color, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto *icon = new QLabel(box);
    icon->setPixmap(Icons::pixmap(symbol, 16, color, parent->devicePixelRatioF()));
    h->addWidget(icon);
    text->setParent(box);
    h->addWidget(text);
    return box;
}
} // namespace

void DashboardView::buildWeekdays(QWidget *page, QVBoxLayout *column)
{
    auto *weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    // The order must match CalendarMonth::gridDays, whose first column is Sunday.
    for (const char *w : {"日", "一", "二", "三", "四", "五", "六"}) {
        auto *l = new InkLabel(QString::fromUtf8(w), {Tone::secondary}, page);
        l->setFont(larkMeta());
        l->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(l, 1);
    }
    column->addLayout(weekdays);
}

void DashboardView::buildMonthGrid(QWidget *page, QVBoxLayout *column)
{
    m_gridBox = new QWidget(page);
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(6);
    for (int c = 0; c < 7; ++c)
        m_grid->setColumnStretch(c, 1);
    column->addWidget(m_gridBox);
}

void DashboardView::buildDetail(QWidget *page, QVBoxLayout *column)
{
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
    // The detail has a layout of its own, so rebuildDetail can exchange it without disturbing the
    // line above or the trend below.
    m_detailBox = new QVBoxLayout;
    column->addLayout(m_detailBox);
    m_trend = new TrendChart(page);
    column->addWidget(m_trend);
    column->addStretch(1);
}

DashboardView::DashboardView(AppState &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_title(new QLabel(this)),
      m_streak(new InkLabel(QString(), ScorePalette::diary.ink(), this)),
      m_days(new InkLabel(QString(), {Tone::secondary}, this)), m_grid(nullptr), m_gridBox(nullptr),
      m_detailBox(nullptr), m_trend(nullptr)
{
    setObjectName(QStringLiteral("dashboardView"));
    m_month = CalendarMonth::startOfMonth(today());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the page width steady when a longer detail makes the
    // page taller, so the grid does not shift.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    scroll->setWidget(page);

    auto *header = new QHBoxLayout;
    auto *prev = iconButton(QStringLiteral("chevron.left"), QStringLiteral("上个月"), page);
    prev->setObjectName(QStringLiteral("previousMonth"));
    auto *next = iconButton(QStringLiteral("chevron.right"), QStringLiteral("下个月"), page);
    next->setObjectName(QStringLiteral("nextMonth"));
    auto *todayButton = new QToolButton(page);
    todayButton->setText(QStringLiteral("今天"));
    todayButton->setAutoRaise(true);
    todayButton->setObjectName(QStringLiteral("todayButton"));
    m_title->setParent(page);
    m_title->setFont(larkTitle2Bold());
    m_title->setMinimumWidth(140);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("monthTitle"));
    header->addWidget(prev);
    header->addWidget(m_title);
    header->addWidget(next);
    header->addWidget(todayButton);
    header->addStretch(1);
    m_streak->setObjectName(QStringLiteral("streak"));
    m_days->setObjectName(QStringLiteral("monthDays"));
    header->addWidget(labelWithIcon(QStringLiteral("flame"), m_streak, ScorePalette::diary.in(palette()), page));
    header->addSpacing(12);
    header->addWidget(
        labelWithIcon(QStringLiteral("checkmark.circle"), m_days, Theme::color(Tone::secondary, palette()), page));
    column->addLayout(header);

    buildWeekdays(page, column);
    buildMonthGrid(page, column);
    buildDetail(page, column);

    connect(prev, &QToolButton::clicked, this, [this] { shift(-1); });
    connect(next, &QToolButton::clicked, this, [this] { shift(1); });
    connect(todayButton, &QToolButton::clicked, this, &DashboardView::goToday);
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::HistoryRevision)
            reload();
    });
    // Comes last because a month read ahead is applied inside this call, and apply needs the grid,
    // the detail layout and the trend to exist.
    reload();
}

// The date of today can differ in the new zone, so the month starts again from it. A selected day
// is kept.
void DashboardView::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    m_month = CalendarMonth::startOfMonth(today());
    reload();
}

QDate DashboardView::today() const
{
    // The day depends on the zone: 23:30 UTC on 31 March is already 1 April at UTC+8.
    return m_app.now().toTimeZone(m_zone).date();
}

void DashboardView::shift(int months)
{
    // m_month is the first of a month, so adding months is never cut to a shorter month's end, as
    // 31 January plus one month would be. A date outside the calendar's range leaves the month as
    // it was.
    const QDate moved = m_month.addMonths(months);
    if (!moved.isValid())
        return;
    m_month = moved;
    reload();
}

void DashboardView::goToday()
{
    m_month = CalendarMonth::startOfMonth(today());
    m_selectedDay = today();
    reload();
}

// After a change of month the former month's cells stay on screen until the new data is applied,
// so a clicked day can lie outside m_month.
void DashboardView::selectDay(const QDate &day)
{
    m_selectedDay = day;
    // The cells are marked in place: rebuildGrid would delete the cell whose click is being
    // handled.
    for (DayCell *c : std::as_const(m_cells))
        c->setSelected(c->date() == day);
    // A day of the shown month is already loaded; another needs its own read.
    if (CalendarMonth::startOfMonth(day) == m_month)
        rebuildDetail();
    else
        reload();
}

QDate DashboardView::detailDay() const
{
    // With no day selected the detail follows the clock past midnight, whereas goToday fixes it to
    // the day on which it was pressed.
    return m_selectedDay.value_or(today());
}

// Builds the request that a new page showing the current month in the system zone would make, with
// today as the detail day. It has to match in all its fields to be used; a history revision made
// in between is enough for takeReadAhead to pass it over.
QFuture<void> DashboardView::readAhead(AppState &app)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = app.now().toTimeZone(zone).date();
    const CalendarMonth::Request request{app.userURL(), zone,  CalendarMonth::startOfMonth(today),
                                         today,         today, app.historyRevision()};
    return QtConcurrent::run(pools::background(), &CalendarMonth::readAhead, request);
}

CalendarMonth::Request DashboardView::request() const
{
    return {m_app.userURL(), m_zone, m_month, today(), detailDay(), m_app.historyRevision()};
}

void DashboardView::reload()
{
    m_title->setText(HistoryText::monthTitle(m_month));
    // Of two quick clicks that start reads 5 and 6, only read 6 still equals m_generation when it
    // ends, so 5 is dropped whichever finishes first.
    const quint64 generation = ++m_generation;
    // Clock, zone and selection are read once here, and the pool works on these values without
    // touching the view.
    const CalendarMonth::Request asked = request();
    // A month read ahead is drawn at once; it is read again all the same, so
    // that a change made outside the application since shows too (drawn only
    // when it differs).
    if (std::optional<CalendarMonth::Data> ready = CalendarMonth::takeReadAhead(asked))
        apply(std::move(*ready));
    // The watcher is a child of the view: if the page closes during the read, the watcher goes too
    // and the result is not delivered.
    auto *watcher = new QFutureWatcher<CalendarMonth::Data>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation) {
            m_appliedGeneration = generation;
            apply(watcher->result());
        }
    });
    // The future is set after the connection, so that even a read that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(pools::background(), &CalendarMonth::load, asked.userFolder, asked.zone,
                                         asked.month, asked.today, asked.detailDay));
}

// A selected day inside the month is not part of Data, so equal data alone does not prove that the
// right detail is on screen; the detail day is compared as well.
void DashboardView::apply(CalendarMonth::Data data)
{
    // The same month and day as on screen are left as drawn.
    const bool drawn = m_loadsApplied > 0 && data == m_data && m_shownDetailDay == detailDay();
    // Counts loads that drew nothing too. The test for zero above makes the first load draw even
    // when its data equals the empty default.
    ++m_loadsApplied;
    if (!drawn) {
        m_data = std::move(data);
        m_streak->setText(QStringLiteral("连续 %1 天").arg(m_data.streak));
        // The map has one key per day, so this counts days and not records: two takes on the 3rd
        // and one on the 9th give 2.
        m_days->setText(QStringLiteral("本月 %1 天").arg(m_data.records.size()));
        rebuildGrid();
        rebuildDetail();
        m_trend->setData(m_data.records);
    }
    // Sent for skipped drawings too, so one reload can send it twice: for the month read ahead and
    // for the fresh read.
    emit loaded();
}

void DashboardView::rebuildGrid()
{
    qDeleteAll(m_cells);
    qDeleteAll(m_blanks);
    m_cells.clear();
    m_blanks.clear();
    const QDate now = today();
    const QList<std::optional<QDate>> cellDays = CalendarMonth::gridDays(m_month);
    // With three blanks the 1st has index 3 and lands in row 0, column 3; the 5th has index 7 and
    // opens row 1.
    for (int i = 0; i < cellDays.size(); ++i) {
        const int row = i / 7;
        const int col = i % 7;
        if (!cellDays[i]) {
            auto *blank = new QWidget(m_gridBox);
            blank->setFixedHeight(DayCell::minimumHeight);
            m_grid->addWidget(blank, row, col);
            m_blanks.append(blank);
            continue;
        }
        const QDate day = *cellDays[i];
        // The key is formed in the zone used for the load, so that both name the same day. A day
        // without records gets an empty list.
        auto *cell = new DayCell(day, m_data.records.value(HistoryText::dayKey(day.startOfDay(m_zone), m_zone)),
                                 day == now, m_gridBox);
        cell->setSelected(m_selectedDay && *m_selectedDay == day);
        connect(cell, &DayCell::clicked, this, [this, day] { selectDay(day); });
        m_grid->addWidget(cell, row, col);
        m_cells.append(cell);
    }
}

void DashboardView::rebuildDetail()
{
    // The old detail is hidden at once, so it does not show beside the new one, and is deleted
    // from the event loop in case one of its own signals led here.
    if (m_detail) {
        m_detailBox->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
    }
    const QDate day = detailDay();
    // Remembered for apply, which compares it to decide whether the detail on screen is still the
    // right one.
    m_shownDetailDay = day;
    QList<RecordEntry> entries;
    // A day outside the month has records only once a load made for that day has been applied;
    // until then the detail is empty.
    if (CalendarMonth::startOfMonth(day) == m_month)
        entries = m_data.records.value(HistoryText::dayKey(day.startOfDay(m_zone), m_zone));
    else if (m_data.outsideDay == day)
        entries = m_data.outsideRecords;
    m_detail = new DayDetail(m_app, day, entries, m_gridBox->parentWidget());
    m_detailBox->addWidget(m_detail);
}

} // namespace lark
