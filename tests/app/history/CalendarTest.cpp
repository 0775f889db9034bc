// The practice calendar: the month grid, day marks and summaries, the
// streak, choosing days inside and outside the month, and the hand-over of
// a day's record to the history page.
#include "app/records/HistoryFixture.h"
#include "history/CalendarMonth.h"
#include "history/DashboardView.h"
#include "history/DayCell.h"
#include "history/DayDetail.h"
#include "history/TrendChart.h"
#include "support/FieldLog.h"
#include "support/SmallMachine.h"
#include "util/ThreadPools.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace lark;
using namespace lark::test;

// Checks the practice calendar at two levels. The plain tests call static helpers of CalendarMonth
// and TrendChart on records made in memory, or draw one chart and measure the pixels of its
// legend. The DashboardTest cases put records into the fixture's store, open a DashboardView on an
// AppState whose clock stands still, and read back the labels, cells, day detail and chart. The
// view does not load within the call that asks for a month, so settle() has to run between such a
// change and the checks on it.
TEST(CalendarMonth, GridStartsOnSundayAndEndsWithTheLastDay)
{
    struct Case {
        QDate month;
        // Number of empty cells before the 1st in a week that starts on Sunday: 0 for a Sunday, 6
        // for a Saturday.
        int leading;
        int days;
    };
    const Case cases[] = {
        {QDate(2025, 6, 1), 0, 30}, // a Sunday
        {QDate(2025, 3, 1), 6, 31}, // a Saturday
        {QDate(2024, 2, 1), 4, 29}, // leap February, a Thursday
        {QDate(2025, 9, 1), 1, 30}, // a Monday
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        const auto cellDays = CalendarMonth::gridDays(c.month);
        // The grid ends with the last day and is not padded to a full week: March 2025 gives 6 +
        // 31 = 37 cells. The size must hold before the cells are indexed below.
        ASSERT_EQ(cellDays.size(), c.leading + c.days);
        for (int i = 0; i < c.leading; ++i)
            EXPECT_FALSE(cellDays[i]);
        EXPECT_EQ(cellDays[c.leading], c.month);
        EXPECT_EQ(cellDays.last(), QDate(c.month.year(), c.month.month(), c.days));
    }
    EXPECT_EQ(CalendarMonth::startOfMonth(QDate(2025, 3, 14)), QDate(2025, 3, 1));
}

namespace {
// Builds a record in memory with an empty directory. Each one has the same id and time, so a test
// that needs different days has to set them by other means, such as the map keys given to
// TrendChart::points. An empty total stands for an attempt without a score.
RecordEntry dayRecord(ModuleKind m, std::optional<double> total)
{
    RecordMeta meta(QStringLiteral("x"), m, QDateTime::fromString(QStringLiteral("2025-03-14T02:00:00Z"), Qt::ISODate));
    meta.totalScore = total;
    return RecordEntry(meta, QString());
}
} // namespace

TEST(CalendarMonth, MarksAndSummariesTruncateAndGuardScores)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The input order differs from the expected one: diary comes first here but last in the marks,
    // and the two readAloud records must merge into one mark.
    const QList<RecordEntry> day{dayRecord(ModuleKind::diary, std::nullopt), dayRecord(ModuleKind::readAloud, 70),
                                 dayRecord(ModuleKind::readAloud, 84.9), dayRecord(ModuleKind::retell, nan)};
    const auto marks = CalendarMonth::marks(day);
    ASSERT_EQ(marks.size(), 3);
    // The mark keeps the best score unrounded, 84.9, and only the text cuts it to 84; rounding
    // would show 85.
    EXPECT_EQ(CalendarMonth::markText(marks[0]), "朗诵 84");
    EXPECT_EQ(marks[0].best, 84.9);
    // NaN is no usable score, so the retell mark shows a dash but still appears. A diary record
    // without any score gives a mark with scored false, and the summary then says only that it was
    // practised.
    EXPECT_EQ(CalendarMonth::markText(marks[1]), "复述 —");
    EXPECT_FALSE(marks[2].scored);
    EXPECT_EQ(CalendarMonth::accessibilitySummary(QDate(2025, 3, 14), day),
              "3月14日，每日朗诵 最高 84 分，复述练习 最高 — 分，口述练习 已练习");
    EXPECT_EQ(CalendarMonth::accessibilitySummary(QDate(2025, 3, 14), {}), "3月14日，没有练习");
}

// Follows scores from records to points to legend. Each day and module with a finite score gives
// one point holding that day's mean, and the legend then averages a module's points.
TEST(TrendChartPoints, MeanOfDailyMeansTruncatedBadKeysSkippedModuleOrderKept)
{
    QMap<QString, QList<RecordEntry>> data;
    // The day comes from the map key, since the records themselves all carry 14 March. Retell
    // gives (60 + 80) / 2 = 70 for this day, and the unscored diary gives no point.
    data[QStringLiteral("2025-03-02")] = {dayRecord(ModuleKind::retell, 60), dayRecord(ModuleKind::readAloud, 90),
                                          dayRecord(ModuleKind::retell, 80),
                                          dayRecord(ModuleKind::diary, std::nullopt)};
    // The infinite score is dropped, so readAloud has no point on this day and its monthly mean
    // stays at 90.
    data[QStringLiteral("2025-03-05")] = {dayRecord(ModuleKind::retell, 100),
                                          dayRecord(ModuleKind::readAloud, std::numeric_limits<double>::infinity())};
    // A key that does not parse as a date is skipped with its records; counted in, its 10 would
    // pull the retell mean down.
    data[QStringLiteral("not-a-day")] = {dayRecord(ModuleKind::retell, 10)};
    const auto points = TrendChart::points(data);
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], (TrendChart::Point{QDate(2025, 3, 2), ModuleKind::readAloud, 90}));
    EXPECT_EQ(points[1], (TrendChart::Point{QDate(2025, 3, 2), ModuleKind::retell, 70}));
    EXPECT_EQ(points[2].score, 100);
    // Retell averages its daily means, (70 + 100) / 2 = 85. A mean over the single records would
    // give (60 + 80 + 100) / 3 = 80 instead.
    EXPECT_EQ(TrendChart::legend(points), (QStringList{"每日朗诵 月均 90", "复述练习 月均 85"}));
    EXPECT_EQ(TrendChart::legend({{QDate(2025, 3, 2), ModuleKind::diary, 84.9}}), (QStringList{"口述练习 月均 84"}));
}

namespace {

// How much of its bounding box a legend marker of one colour fills (about 1
// for a square, π/4 for a circle, 1/2 for a triangle) and how wide it is at
// its top and bottom rows (a triangle stands on its base).
struct MarkerFill {
    int pixels = 0;
    QRect box;
    QHash<int, int> rows; // pixels per row
    // The box is empty until a pixel matches, and the check then avoids a division by zero.
    double ratio() const { return box.isEmpty() ? 0 : double(pixels) / (box.width() * box.height()); }
    // Rows without a matching pixel are missing from the hash, and value() gives 0 for them.
    int top() const { return rows.value(box.top()); }
    int bottom() const { return rows.value(box.bottom()); }
};

// Scans the area pixel by pixel and collects those close to the colour. The area must lie inside
// the image, because pixelColor() needs valid coordinates.
MarkerFill markerFill(const QImage &image, const QRect &area, const QColor &colour)
{
    MarkerFill fill;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up and may reach 60 together. This admits
            // slightly blended pixels, while edge pixels mixed strongly with the background are
            // left out.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                > 60)
                continue;
            ++fill.pixels;
            ++fill.rows[y];
            // Uniting with a null rectangle yields the other one, so the first match sets the box
            // and later ones widen it.
            fill.box |= QRect(x, y, 1, 1);
        }
    return fill;
}

} // namespace

TEST(TrendChartLegend, EachModuleIsMarkedInTheShapeOfItsDots)
{
    QMap<QString, QList<RecordEntry>> data;
    // Scores on two days, because the chart shows a hint in its place when the month has too few
    // scored days.
    for (const char *day : {"2025-03-02", "2025-03-09"})
        data[QString::fromLatin1(day)] = {dayRecord(ModuleKind::readAloud, 90), dayRecord(ModuleKind::retell, 70),
                                          dayRecord(ModuleKind::diary, 50)};
    TrendChart chart;
    chart.setData(data);
    chart.resize(700, 220);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    auto *view = chart.findChild<QChartView *>(QStringLiteral("trendChartView"));
    ASSERT_NE(view, nullptr);
    const QImage image = view->grab().toImage();
    // The legend's rectangle is in scene coordinates and has to be mapped to the view that was
    // grabbed. Cutting it to the image keeps markerFill() within valid pixels.
    const QRect legend =
        view->mapFromScene(view->chart()->legend()->sceneBoundingRect()).boundingRect().intersected(image.rect());
    ASSERT_FALSE(legend.isEmpty());
    const QPalette palette = chart.palette();
    const MarkerFill circle = markerFill(image, legend, ScorePalette::readAloud.in(palette));
    const MarkerFill square = markerFill(image, legend, ScorePalette::retell.in(palette));
    const MarkerFill triangle = markerFill(image, legend, ScorePalette::diary.in(palette));
    // Also catches a marker that was not found. An empty circle would have ratio 0 and equal top
    // and bottom rows, and so would pass its checks below.
    for (const MarkerFill *m : {&circle, &square, &triangle})
        ASSERT_GE(m->box.width(), 5);
    // A square fills its box; a circle leaves its corners, and is as wide at
    // its top as at its bottom; a triangle is narrow at its top.
    EXPECT_GT(square.ratio(), 0.9) << square.ratio();
    EXPECT_LT(circle.ratio(), 0.85) << circle.ratio();
    EXPECT_LE(std::abs(circle.top() - circle.bottom()), 1) << circle.top() << " " << circle.bottom();
    EXPECT_LT(triangle.ratio(), 0.85) << triangle.ratio();
    // The top row must be less than half as wide as the bottom row, which neither a square nor a
    // circle meets.
    EXPECT_LT(triangle.top() * 2, triangle.bottom()) << triangle.top() << " " << triangle.bottom();
}

namespace {

class DashboardTest : public HistoryFixture {
protected:
    // The global pool of a one-processor machine, shared with Qt's painter.
    OneThreadGlobalPool onePool;
    std::unique_ptr<DashboardView> view;

    // Takes the fixture's services but fixes the clock, so that today is 14 March 2025 in each
    // test whatever day it runs. The expected streaks and the cell marked as today depend on this.
    AppServices services() const
    {
        AppServices s = HistoryFixture::services();
        s.clock = [] { return QDateTime::fromString(QStringLiteral("2025-03-14T04:00:00Z"), Qt::ISODate); };
        return s;
    }
    void SetUp() override { app = std::make_unique<AppState>(services()); }

    // Shows the view and waits for its first load. Records added before this call are in that
    // load; one added later needs a reload or a revision change to be seen.
    void open()
    {
        view = std::make_unique<DashboardView>(*app);
        view->setTimeZone(zone);
        view->resize(1000, 900);
        view->show();
        settle();
    }
    // Waits until the view shows the last month and day asked for, then lets
    // the replaced cells go.
    void settle()
    {
        ASSERT_EVENTUALLY(view->isCurrent() && view->loadsApplied() > 0);
        deliverPostedEvents();
    }
    // The name must be the object name of a label in the view, as the result of findChild is used
    // without a check.
    QString label(const char *name) const { return view->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // Looks up a cell of the month on show by its day number alone. After a change of month, call
    // settle() first, or the cell may still belong to the former month. Returns null when no cell
    // has that day.
    DayCell *cell(int day) const
    {
        for (DayCell *c : view->cells())
            if (c->date().day() == day)
                return c;
        return nullptr;
    }
};

} // namespace

TEST_F(DashboardTest, MonthWithStreakDaysTodayAndTrend)
{
    // Practice on the last days of February and every day of March up to
    // yesterday: the streak crosses the month boundary.
    for (int d = 0; d < 15; ++d)
        add(ModuleKind::readAloud,
            QDateTime(QDate(2025, 2, 27).addDays(d), QTime(10, 0), zone)
                .toUTC()
                .toString(Qt::ISODate)
                .toLatin1()
                .constData(),
            70 + d);
    // A second module on a day already practised adds a mark to cell 10 but no day to the streak
    // or the month count.
    add(ModuleKind::retell, "2025-03-10T02:00:00Z", 84.9);
    open();
    EXPECT_EQ(view->month(), QDate(2025, 3, 1));
    EXPECT_EQ(label("monthTitle"), "2025年3月");
    // Today has no record yet, and the streak still counts the 15 days up to yesterday. Only 13 of
    // them lie in March.
    EXPECT_EQ(label("streak"), "连续 15 天");
    EXPECT_EQ(label("monthDays"), "本月 13 天");
    ASSERT_EQ(view->cells().size(), 31);
    EXPECT_TRUE(cell(14)->isToday());
    EXPECT_FALSE(cell(13)->isToday());
    EXPECT_TRUE(cell(10)->hasRecords());
    EXPECT_FALSE(cell(20)->hasRecords());
    EXPECT_EQ(cell(10)->marks().size(), 2);
    // With no day chosen, the detail shows today but no cell is drawn as selected.
    for (DayCell *c : view->cells())
        EXPECT_FALSE(c->isSelected());
    EXPECT_EQ(view->dayDetail()->date(), QDate(2025, 3, 14));
    EXPECT_TRUE(view->trendChart()->showsChart());
    // Two scored modules make four series in the chart, yet only two entries in the legend.
    EXPECT_EQ(view->trendChart()->seriesCount(), 4);
    // Each monthly average carries its module's symbol.
    EXPECT_EQ(view->trendChart()->legendTexts().size(), 2);
    EXPECT_EQ(view->trendChart()->legendSymbols(),
              (QStringList{moduleKind::symbol(ModuleKind::readAloud), moduleKind::symbol(ModuleKind::retell)}));
    for (QWidget *symbol : view->trendChart()->findChildren<QWidget *>(QStringLiteral("trendLegendSymbol")))
        EXPECT_TRUE(symbol->isVisible());
}

TEST_F(DashboardTest, AMonthReadAheadIsDrawnAtOnceAndReadAgainForWhatChangedSince)
{
    // The two days before today's hour (the clock says 04:00 UTC).
    add(ModuleKind::readAloud, "2025-03-12T03:00:00Z", 80);
    add(ModuleKind::diary, "2025-03-13T03:00:00Z");
    const QFuture<void> ahead = DashboardView::readAhead(*app);
    // The read has to finish before the next record is added, or it might already include today's
    // attempt and the check for two days would fail.
    ASSERT_EVENTUALLY(ahead.isFinished());
    // Behind the application's back, after the read ahead: an attempt today.
    add(ModuleKind::retell, "2025-03-14T03:00:00Z", 70);

    view = std::make_unique<DashboardView>(*app);
    // Drawn by the constructor, before any turn of the event loop, as read
    // ahead.
    EXPECT_EQ(view->loadsApplied(), 1);
    EXPECT_FALSE(view->isCurrent());
    EXPECT_EQ(label("streak"), "连续 2 天");
    EXPECT_EQ(label("monthDays"), "本月 2 天");
    // The read that follows shows what changed since.
    settle();
    EXPECT_EQ(label("streak"), "连续 3 天");
    EXPECT_EQ(label("monthDays"), "本月 3 天");
    const QList<DayCell *> drawn = view->cells();
    // Read again unchanged, the month is left as drawn.
    view->reload();
    settle();
    EXPECT_EQ(view->loadsApplied(), 3);
    // Compares pointers, so it shows that the very same cell widgets were kept. The load count
    // still rises to 3: the read ahead, the read that followed it, and this one.
    EXPECT_EQ(view->cells(), drawn);
    // A read ahead is handed over once: the next page reads for itself.
    const DashboardView second(*app);
    EXPECT_EQ(second.loadsApplied(), 0);
}

TEST_F(DashboardTest, ADayCellIsTallEnoughForEveryModuleEvenInAShortWindow)
{
    add(ModuleKind::readAloud, "2025-03-10T02:00:00Z", 70);
    add(ModuleKind::retell, "2025-03-10T03:00:00Z", 84);
    add(ModuleKind::diary, "2025-03-10T04:00:00Z", 80);
    open();
    view->resize(1000, 500);
    // Lets the layout take in the smaller window before heights are measured.
    QCoreApplication::processEvents();
    ASSERT_EQ(cell(10)->marks().size(), 3);
    EXPECT_GE(cell(10)->height(), cell(10)->sizeHint().height());
    // Three marks need more than the fixed minimum. Without this the height check above could pass
    // on the minimum alone.
    EXPECT_GT(cell(10)->sizeHint().height(), DayCell::minimumHeight);
}

TEST_F(DashboardTest, ADayThatShowsNoAttemptBreaksTheStreak)
{
    add(ModuleKind::diary, "2025-03-11T02:00:00Z");
    add(ModuleKind::diary, "2025-03-12T02:00:00Z");
    // Yesterday holds only what a crash during a first write leaves: a
    // record folder without "meta.json" and one with a damaged one.
    const QString yesterday = store().dayDirectory(at("2025-03-13T02:00:00Z"));
    QDir().mkpath(yesterday + QStringLiteral("/2025-03-13T10-00-00_diary"));
    touch(yesterday + QStringLiteral("/2025-03-13T11-00-00_diary/meta.json"), "{\"id\":");
    open();
    EXPECT_FALSE(cell(13)->hasRecords());
    EXPECT_EQ(label("monthDays"), "本月 2 天");
    // An empty today alone would leave the streak running, but yesterday has no readable record
    // either, so it is 0 despite the two days before.
    EXPECT_EQ(label("streak"), "连续 0 天");
}

TEST_F(DashboardTest, ACopiedDayFolderIsNoDayOfTheMonth)
{
    add(ModuleKind::readAloud, "2025-03-11T02:00:00Z", 80);
    add(ModuleKind::diary, "2025-03-12T02:00:00Z");
    const RecordEntry yesterday = add(ModuleKind::retell, "2025-03-13T02:00:00Z", 70);
    // A backup copy of yesterday beside it, with its valid record, and a
    // copy under a ten-character name that is no date.
    const QString records = app->userURL() + QStringLiteral("/records/");
    // The first name starts with a valid date and the second has a date's length, so neither a
    // check of the first ten characters nor one of the length alone would keep both out.
    for (const char *copy : {"2025-03-13.bak", "2025-03-1x"}) {
        const QString folder = records + QLatin1String(copy) + QLatin1Char('/') + yesterday.id();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(
            QFile::copy(yesterday.directory + QStringLiteral("/meta.json"), folder + QStringLiteral("/meta.json")));
    }
    open();
    EXPECT_EQ(label("monthDays"), "本月 3 天");
    EXPECT_EQ(label("streak"), "连续 3 天");
    // Counts the marked cells themselves, so a copy that marked some other day would show up even
    // if the label were right.
    int marked = 0;
    for (DayCell *c : view->cells())
        marked += c->hasRecords() ? 1 : 0;
    EXPECT_EQ(marked, 3);
    EXPECT_EQ(cell(13)->marks().size(), 1);
}

TEST_F(DashboardTest, StreakAcrossTheYearBoundary)
{
    // Eighty days from 24 December: 8 in December, 31 in January, 28 in February and 13 in March,
    // which ends the run yesterday. It reaches well beyond the month on show.
    for (int d = 0; d < 80; ++d)
        add(ModuleKind::diary, QDateTime(QDate(2024, 12, 24).addDays(d), QTime(10, 0), zone)
                                   .toUTC()
                                   .toString(Qt::ISODate)
                                   .toLatin1()
                                   .constData());
    open();
    EXPECT_EQ(label("streak"), "连续 80 天");
}

TEST_F(DashboardTest, ChosenDayOutsideTheMonthListsItsOwnRecords)
{
    const auto feb = add(ModuleKind::retell, "2025-02-20T02:00:00Z", 77);
    open();
    view->shift(-1);
    settle();
    QTest::mouseClick(cell(20), Qt::LeftButton);
    EXPECT_TRUE(cell(20)->isSelected());
    EXPECT_EQ(view->dayDetail()->findChildren<QAbstractButton *>(QStringLiteral("dayRow")).size(), 1);
    view->shift(1);
    settle();
    // The choice survives the change of month. No cell of March may be selected, not even the
    // 20th, since a selection is a full date and not a day number.
    EXPECT_EQ(view->selectedDay(), QDate(2025, 2, 20));
    for (DayCell *c : view->cells())
        EXPECT_FALSE(c->isSelected());
    EXPECT_EQ(view->dayDetail()->date(), QDate(2025, 2, 20));
    EXPECT_EQ(view->dayDetail()->findChildren<QAbstractButton *>(QStringLiteral("dayRow")).size(), 1);
    EXPECT_EQ(view->dayDetail()->findChild<QLabel *>(QStringLiteral("noRecords")), nullptr);

    test::FieldLog<AppState> spy(*app);
    QTest::mouseClick(view->dayDetail()->findChild<QAbstractButton *>(QStringLiteral("dayRow")), Qt::LeftButton);
    // The order matters: the record's id is set before the selection moves to the history page, so
    // whoever reacts to the selection finds the id in place.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.fields()[0], AppState::Field::PendingHistoryID);
    EXPECT_EQ(spy.fields()[1], AppState::Field::Selection);
    EXPECT_EQ(app->pendingHistoryID(), feb.meta.id);
    EXPECT_EQ(app->selection(), SidebarItem::history());
}

TEST_F(DashboardTest, EmptyMonthShowsHintsAndTodayReturns)
{
    open();
    EXPECT_EQ(label("monthDays"), "本月 0 天");
    EXPECT_EQ(label("streak"), "连续 0 天");
    EXPECT_NE(view->dayDetail()->findChild<QLabel *>(QStringLiteral("noRecords")), nullptr);
    EXPECT_FALSE(view->trendChart()->showsChart());
    EXPECT_EQ(view->trendChart()->findChild<QLabel *>(QStringLiteral("trendHint"))->text(),
              "本月有两天以上的打分记录后显示");
    // Fourteen months back from March 2025 crosses two year boundaries and lands in January 2024.
    view->shift(-14);
    settle();
    EXPECT_EQ(view->month(), QDate(2024, 1, 1));
    QTest::mouseClick(view->findChild<QAbstractButton *>(QStringLiteral("todayButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->month(), QDate(2025, 3, 1));
    // The button also chooses today, unlike the first opening, which leaves each cell unselected.
    EXPECT_TRUE(cell(14)->isSelected());
}

TEST_F(DashboardTest, NewRecordsRedrawAfterARevisionChange)
{
    open();
    add(ModuleKind::retell, "2025-03-03T02:00:00Z", 60);
    // The record was stored without telling the app, so this is what makes the view read again.
    // The first load has already been counted, so settle() can only wait here because the view no
    // longer reports itself as current.
    app->bumpHistoryRevision();
    settle();
    EXPECT_EQ(label("monthDays"), "本月 1 天");
}
