// The article history: the button's count and visibility, the sheet's
// picks, its trend points and chart ranges, its comparison, and closing on a
// click outside.
#include "app/records/HistoryFixture.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "records/ArticleTrend.h"
#include "records/RecordColumn.h"
#include "records/RecordComparison.h"
#include "widgets/EmptyState.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace lark;
using namespace lark::test;
using ArticleTrend::Group;

namespace {

// Builds a record in memory only: the "/r/" path is just a name, with nothing written there. A
// `total` of `nullopt` stands for an attempt without a score.
RecordEntry articleRecord(const QString &id, const char *iso, ModuleKind module, std::optional<double> total,
                          double seconds)
{
    RecordMeta m(id, module, QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
    m.totalScore = total;
    m.durationSeconds = seconds;
    return RecordEntry(m, QStringLiteral("/r/") + id);
}

// Attempts made here share one source, so they fall under one article key and differ only in time,
// score and transcript.
class ArticleHistoryTest : public HistoryFixture {
protected:
    RecordEntry attempt(const char *iso, std::optional<double> total, const QString &transcript = QString())
    {
        const auto e = add(ModuleKind::retell, iso, total, [](RecordMeta &m) {
            m.source = source(QStringLiteral("春天"));
            m.retellMode = RetellMode::normal;
        });
        // The test is for null, not empty: the default writes no transcript file, while an empty
        // literal would write an empty one.
        if (!transcript.isNull())
            text(e, QStringLiteral("transcript.txt"), transcript);
        return e;
    }
    // Derived from the same source as `attempt`, so the two cannot drift apart.
    QString key() const { return source(QStringLiteral("春天")).articleKey(); }
};

} // namespace

TEST(ArticleTrend, PointsInAttemptOrderWithSpeedAndFillerRules)
{
    // The records are passed newest first, on the 10th, 9th and 8th, while the points are expected
    // oldest first.
    RecordEntry newest = articleRecord("b", "2025-03-10T02:00:00Z", ModuleKind::readAloud, 80, 60);
    newest.meta.subScores = {{QStringLiteral("准确度"), 70}};
    // With no total and only 2.5 seconds, this attempt is expected to yield a filler count and
    // neither a score nor a speed.
    const RecordEntry short_ = articleRecord("a", "2025-03-09T02:00:00Z", ModuleKind::retell, std::nullopt, 2.5);
    const RecordEntry skipped = articleRecord("c", "2025-03-08T02:00:00Z", ModuleKind::readAloud, 70, 60);
    // Stands in for reading files from disk. Each transcript holds two fillers, "嗯" and "呃", hence
    // 填充词=2 on each day.
    const auto files = [](const RecordEntry &e) {
        RecordMetrics::Files f;
        f.transcript = QStringLiteral("嗯，春天来了，呃，花开了");
        if (e.meta.id == "b")
            f.chars = {CharScore(QStringLiteral("春"), 80, CharStatus::ok),
                       CharScore(QStringLiteral("天"), 0, CharStatus::missed)};
        // The only character is skipped punctuation, so there is no speed for this record despite
        // its 60 seconds.
        if (e.meta.id == "c")
            f.chars = {CharScore(QStringLiteral("，"), 0, CharStatus::skipped)};
        return f;
    };
    const auto points = ArticleTrend::points({newest, short_, skipped}, {"b", "a", "c"}, files);
    QStringList seen;
    // Day, series and value are joined into one string, so a single list comparison checks order
    // and content together.
    for (const auto &p : points)
        seen << p.date.toString(QStringLiteral("d")) + ':' + p.series + '=' + QString::number(p.value);
    // The speed of 2 on the 10th is the two listed characters, the missed one included, over one
    // minute.
    EXPECT_EQ(seen, (QStringList{"8:总分=70", "8:填充词=2", "9:填充词=2", "10:总分=80", "10:准确度=70", "10:语速=2",
                                 "10:填充词=2"}));
    // Speed and filler points are left out of the score series.
    EXPECT_EQ(ArticleTrend::scoreSeries(points), (QStringList{"总分", "准确度"}));
    // A highest value of 0 still gets the range 0 to 1, so the axis has a height. Below, 200 gets
    // 15 % of headroom: 200 × 1.15 = 230.
    EXPECT_EQ(ArticleTrend::domain({{QDateTime(), "填充词", 0, Group::filler}}), std::make_pair(0.0, 1.0));
    EXPECT_NEAR(ArticleTrend::domain({{QDateTime(), "语速", 200, Group::speed}}).second, 230, 1e-9);
}

TEST_F(ArticleHistoryTest, ButtonAppearsWithTheSecondAttemptAndRescansOnlyOnChange)
{
    attempt("2025-03-09T02:00:00Z", 70);
    ArticleHistoryButton button(*app, ModuleKind::retell, key());
    EXPECT_EQ(button.count(), 1);
    // One attempt is counted but leaves nothing to compare, so the button stays hidden.
    EXPECT_TRUE(button.isHidden());
    attempt("2025-03-10T02:00:00Z", 80);
    // Writing the record does not by itself tell the button; the new revision does.
    app->bumpHistoryRevision();
    EXPECT_EQ(button.count(), 2);
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.toolTip(), "这篇的 2 次练习，可并排对比");
    // Resizing, painting and setting the same key must leave the scan count alone, since a scan
    // reads the history. Only a different key adds one.
    const int scans = button.scans();
    button.resize(120, 30);
    button.repaint();
    button.setArticleKey(key());
    EXPECT_EQ(button.scans(), scans);
    button.setArticleKey(QStringLiteral("text:别的"));
    EXPECT_EQ(button.scans(), scans + 1);
    EXPECT_TRUE(button.isHidden());
}

TEST_F(ArticleHistoryTest, SheetPicksEverythingAndFollowsTheChecks)
{
    const auto older = attempt("2025-03-09T02:00:00Z", 70, QStringLiteral("嗯嗯那个春天"));
    const auto newer = attempt("2025-03-10T02:00:00Z", 80, QStringLiteral("春天来了"));
    ArticleHistorySheet sheet(*app, ModuleKind::retell, key());
    EXPECT_EQ(sheet.title(), "春天");
    // The header in the one bold "title 3" size.
    auto *header = sheet.findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->font().pixelSize(), larkTitle3Bold().pixelSize());
    EXPECT_EQ(header->font().weight(), larkTitle3Bold().weight());
    EXPECT_EQ(sheet.listLine(), "勾选要对比的记录（2/2）");
    ASSERT_EQ(sheet.chosen().size(), 2);
    // The chosen records run oldest first, which makes the older attempt the baseline of the
    // comparison.
    EXPECT_EQ(sheet.chosen().first().meta.id, older.meta.id);
    EXPECT_NE(sheet.findChild<QWidget *>(QStringLiteral("chart:分数")), nullptr);

    sheet.setTab(ArticleHistorySheet::Tab::compare);
    ASSERT_NE(sheet.comparison(), nullptr);
    const auto columns = sheet.comparison()->columns();
    ASSERT_EQ(columns.size(), 2);
    // The first column has nothing before it, so it carries no difference; the second shows 80 −
    // 70 as "+10".
    EXPECT_EQ(columns[0]->totalDelta(), std::nullopt);
    EXPECT_EQ(columns[1]->totalDelta()->text, "+10");

    // Unchecking while the comparison is open must update it at once. The newer attempt is now the
    // first column and loses its "+10". The columns are fetched again instead of using the list
    // taken before the change.
    sheet.findChild<QCheckBox *>(QStringLiteral("pick:") + older.meta.id)->setChecked(false);
    EXPECT_EQ(sheet.listLine(), "勾选要对比的记录（1/2）");
    ASSERT_EQ(sheet.comparison()->columns().size(), 1);
    EXPECT_EQ(sheet.comparison()->columns()[0]->totalDelta(), std::nullopt);
    sheet.setTab(ArticleHistorySheet::Tab::trend);
    // A single chosen attempt makes no trend, so a placeholder replaces the charts.
    EXPECT_NE(sheet.findChild<EmptyState *>(), nullptr);

    // `toggle` drops the last pick without going through its checkbox.
    sheet.toggle(newer.meta.id, false);
    sheet.setTab(ArticleHistorySheet::Tab::compare);
    bool placeholder = false;
    // The sheet may hold more than one placeholder, so the search goes by title instead of taking
    // the first found.
    for (auto *e : sheet.findChildren<EmptyState *>())
        placeholder = placeholder || e->title() == "勾选左边的记录";
    EXPECT_TRUE(placeholder);
}

TEST(ArticleTrend, TimeAxisNamesTheFirstAttemptsDayAndEachDayOnceUnderItsFirstAttempt)
{
    // Local time, as in the day check further down, so the expected names do not hang on the
    // machine's time zone.
    const auto at = [](int day, int hour, int minute = 0) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
    };
    struct Case {
        const char *name;
        QList<qint64> times;
        QStringList marks;
    };
    QList<qint64> month;
    for (int day = 1; day <= 31; ++day)
        month << at(day, 9);
    // The times need not be sorted, as the second case shows. In the midnight case the 10th begins
    // 20 minutes after the attempt on the 9th, within a span of more than two days, and goes
    // unnamed. A month of daily attempts is thinned to every fifth day: 1, 6, 11 and on to 26.
    const QList<Case> cases{
        {"one attempt", {at(9, 10)}, {"25/3/9"}},
        {"three on one day", {at(9, 21, 30), at(9, 8), at(9, 12)}, {"25/3/9"}},
        {"late evening, then the next morning", {at(9, 20), at(10, 9)}, {"25/3/9", "25/3/10"}},
        {"just before and after midnight", {at(9, 23, 50), at(10, 0, 10), at(12, 9)}, {"25/3/9", "25/3/12"}},
        {"three days at one in the morning", {at(15, 1), at(16, 1), at(17, 1)}, {"25/3/15", "25/3/16", "25/3/17"}},
        {"a week, two a day", {at(1, 9), at(1, 20), at(4, 9), at(4, 20), at(8, 9)}, {"25/3/1", "25/3/4", "25/3/8"}},
        {"a month", month, {"25/3/1", "25/3/6", "25/3/11", "25/3/16", "25/3/21", "25/3/26"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ArticleTrend::TimeAxis axis = ArticleTrend::timeAxis(c.times);
        const qint64 first = *std::min_element(c.times.cbegin(), c.times.cend());
        const qint64 last = *std::max_element(c.times.cbegin(), c.times.cend());
        EXPECT_LE(axis.min, first);
        EXPECT_GE(axis.max, last);
        // Strictly less, even for a single attempt, where first and last are the same moment.
        EXPECT_LT(axis.min, axis.max);
        QStringList names;
        // One below the minimum, so a first mark exactly at `axis.min` passes the strictly rising
        // check.
        qint64 previous = axis.min - 1;
        for (const auto &[ms, label] : axis.marks) {
            EXPECT_GE(ms, axis.min);
            EXPECT_LE(ms, axis.max);
            EXPECT_GT(ms, previous);
            previous = ms;
            names << label;
        }
        EXPECT_EQ(names, c.marks);
        // Where there is more than one day, each name stands under an
        // attempt of its day.
        if (c.marks.size() > 1)
            for (const auto &[ms, label] : axis.marks) {
                EXPECT_TRUE(c.times.contains(ms)) << label.toStdString();
                EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(ms).date().toString(QStringLiteral("yy/M/d")), label);
            }
    }
    // Kept out of the table because the loop dereferences `min_element`, which needs at least one
    // time.
    EXPECT_TRUE(ArticleTrend::timeAxis({}).marks.isEmpty());
}

TEST_F(ArticleHistoryTest, AClickOnARowsDateOrScoreWorksItsCheckbox)
{
    const auto older = attempt("2025-03-09T02:00:00Z", 70);
    attempt("2025-03-10T02:00:00Z", 80);
    ArticleHistorySheet sheet(*app, ModuleKind::retell, key());
    // The sheet must be on screen and laid out before the clicks, which aim at label centres.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto *check = sheet.findChild<QCheckBox *>(QStringLiteral("pick:") + older.meta.id);
    auto *row = sheet.findChild<QWidget *>(QStringLiteral("row:") + older.meta.id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(check->isChecked());
    // The date line, then the score at the far end of the row.
    QLabel *date = nullptr;
    QLabel *score = nullptr;
    // The labels are told apart by their text: the total "70", and a date starting with the
    // two-digit year. The other attempt scores 80 and is in another row.
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("70"))
            score = label;
        else if (label->text().startsWith(QStringLiteral("25/")))
            date = label;
    }
    ASSERT_NE(date, nullptr);
    ASSERT_NE(score, nullptr);
    QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(sheet.listLine(), "勾选要对比的记录（1/2）");
    // Clicking the score after the date checks both directions: one click clears the box, the next
    // sets it again.
    QTest::mouseClick(score, Qt::LeftButton, {}, score->rect().center());
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(sheet.listLine(), "勾选要对比的记录（2/2）");
}

TEST_F(ArticleHistoryTest, UncheckingASeriesHidesOnlyIt)
{
    attempt("2025-03-09T02:00:00Z", 70);
    attempt("2025-03-10T02:00:00Z", 80);
    ArticleHistorySheet sheet(*app, ModuleKind::retell, key());
    auto *total = sheet.findChild<QCheckBox *>(QStringLiteral("series:总分"));
    ASSERT_NE(total, nullptr);
    total->setChecked(false);
    EXPECT_TRUE(sheet.hiddenSeries().contains(QStringLiteral("总分")));
    // Looked up afresh after the change: the checkbox must outlive hiding its series, or there
    // would be no way to bring the series back.
    ASSERT_NE(sheet.findChild<QCheckBox *>(QStringLiteral("series:总分")), nullptr);
}

TEST_F(ArticleHistoryTest, EmptyPassageGivesEmptyTitleAndZeroCounts)
{
    // The key is valid but no attempt is saved under it, so there is no record to take a title
    // from.
    ArticleHistorySheet sheet(*app, ModuleKind::retell, key());
    EXPECT_EQ(sheet.title(), "");
    EXPECT_EQ(sheet.listLine(), "勾选要对比的记录（0/0）");
}

TEST_F(ArticleHistoryTest, AClickOutsideClosesTheSheetAndStillLandsInsideNot)
{
    attempt("2025-03-09T02:00:00Z", 70);
    attempt("2025-03-10T02:00:00Z", 80);
    QWidget main;
    auto *target = new QPushButton(QStringLiteral("别处"), &main);
    int clicks = 0;
    QObject::connect(target, &QPushButton::clicked, [&] { ++clicks; });
    main.resize(300, 200);
    main.show();
    auto *sheet = new ArticleHistorySheet(*app, ModuleKind::retell, key(), &main);
    // The sheet deletes itself on closing, so from the outside click on only this guarded pointer
    // may be used, not `sheet`.
    QPointer<ArticleHistorySheet> guard(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    QTest::mouseClick(sheet->findChild<QCheckBox *>(), Qt::LeftButton);
    // Lets a close that was merely queued take effect, so the check that the sheet is still open
    // means something.
    QCoreApplication::processEvents();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(target, Qt::LeftButton);
    // The click that dismisses the sheet also reaches the button beneath, exactly once.
    EXPECT_EQ(clicks, 1);
    // Closing may come after the click returns. Deleted and hidden both count, and the null test
    // comes first so a deleted sheet is not dereferenced.
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
}

TEST_F(ArticleHistoryTest, EscapeClosesTheSheet)
{
    attempt("2025-03-09T02:00:00Z", 70);
    // On the stack and without delete-on-close, so it can still be asked for its visibility after
    // Escape.
    ArticleHistorySheet sheet(*app, ModuleKind::retell, key());
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}
