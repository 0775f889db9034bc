// The comparison column: differences to the baseline, speaking speed and
// fillers, the heading, and the widths of the comparison's columns.
#include "records/RecordColumn.h"
#include "app/records/HistoryFixture.h"
#include "records/RecordComparison.h"
#include "records/RecordMetrics.h"
#include "support/ui/ClippedText.h"
#include "widgets/StyledRunsView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <cmath>
#include <limits>

using namespace lark;
using namespace lark::test;
using RecordMetrics::Delta;

TEST(RecordMetrics, ScoreDifferencesRoundBothSidesFirst)
{
    // Both sides are rounded before subtracting, so a difference agrees with the two whole scores
    // on display: 85.6 and 90.4 become 86 and 90, giving +4 where the raw gap of 4.8 would round
    // to +5. The same rule turns 84.4 against 84.6 into +1, though they lie only 0.2 apart, and
    // 84.8 against 85.2 into ±0.
    struct Case {
        std::optional<double> base;
        double value;
        std::optional<Delta> delta;
    };
    // A missing baseline yields no delta at all, while a NaN baseline yields a dash in the
    // secondary tone. An oversized baseline is brought down to 100 first, so 1e300 against 80
    // reads -20.
    const Case cases[] = {
        {85.6, 90.4, Delta{"+4", ScorePalette::excellent.ink()}},
        {85, 80, Delta{"-5", ScorePalette::poor.ink()}},
        {84.8, 85.2, Delta{"±0", {Tone::secondary}}},
        {84.4, 84.6, Delta{"+1", ScorePalette::excellent.ink()}},
        {84.0, 84.4, Delta{"±0", {Tone::secondary}}},
        {std::nullopt, 80, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 80, Delta{"—", {Tone::secondary}}},
        {1e300, 80, Delta{"-20", ScorePalette::poor.ink()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RecordMetrics::scoreDelta(c.base, c.value), c.delta);
    }
    // With false as the last argument a lower count is the better one: falling from 5 to 3 takes
    // the excellent ink despite its minus sign, and rising to 6 takes the poor ink.
    EXPECT_EQ(RecordMetrics::countDelta(5, 3, false), (Delta{"-2", ScorePalette::excellent.ink()}));
    EXPECT_EQ(RecordMetrics::countDelta(5, 6, false), (Delta{"+1", ScorePalette::poor.ink()}));
    EXPECT_EQ(RecordMetrics::countDelta(std::nullopt, 6, false), std::nullopt);
}

TEST(RecordMetrics, SpeedCountsUnskippedCharactersOrTheTranscriptsChinese)
{
    QList<CharScore> chars;
    // The first 20 of the 300 characters are skipped and do not count as spoken, which leaves 280
    // over two minutes, or 140 a minute.
    for (int i = 0; i < 300; ++i)
        chars.append(CharScore(QStringLiteral("字"), 80, i < 20 ? CharStatus::skipped : CharStatus::ok));
    EXPECT_DOUBLE_EQ(*RecordMetrics::cpm(chars, QString(), 120), 140);
    // A duration of 2.5 seconds is too short to give a speed, while the 3 seconds used below are
    // enough. An infinite duration gives none either.
    EXPECT_EQ(RecordMetrics::cpm(chars, QString(), 2.5), std::nullopt);
    EXPECT_EQ(RecordMetrics::cpm(chars, QString(), std::numeric_limits<double>::infinity()), std::nullopt);
    // Without scored characters the transcript is counted, and only its Chinese characters: the
    // Latin letters, spaces and full stop drop out, leaving 4 in 3 seconds, which is 80 a minute.
    EXPECT_DOUBLE_EQ(*RecordMetrics::cpm({}, QStringLiteral("春天 ok 来了。"), 3), 80);
    // A character list that is present wins even when all of it was skipped. Falling back to the
    // transcript here would give 4 a minute instead of no speed.
    const QList<CharScore> allSkipped{CharScore(QStringLiteral("，"), 0, CharStatus::skipped)};
    EXPECT_EQ(RecordMetrics::cpm(allSkipped, QStringLiteral("春天来了"), 60), std::nullopt);
    // The speed is cut down to a whole number, not rounded.
    EXPECT_EQ(RecordMetrics::cpmText(149.9), "149");
    EXPECT_EQ(RecordMetrics::cpmText(std::numeric_limits<double>::quiet_NaN()), "—");
}

TEST(RecordComparison, ColumnWidths)
{
    struct Case {
        int n, width, expected;
    };
    // Up to three columns share the window after 32 for the margins and 12 between neighbours: two
    // in 700 get (700 - 32 - 12) / 2 = 328. Three in 500 would get 148 and are held at 200. From
    // four on the width is a fixed 300, even where a window of 2000 would leave room for more.
    const Case cases[] = {{1, 700, 668}, {2, 700, 328}, {3, 700, 214}, {3, 500, 200}, {4, 700, 300}, {5, 2000, 300}};
    for (const Case &c : cases)
        EXPECT_EQ(RecordComparison::columnWidth(c.n, c.width), c.expected) << c.n << " " << c.width;
}

namespace {
// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class RecordColumnTest : public HistoryFixture {};
} // namespace

TEST_F(RecordColumnTest, DifferencesAgainstTheBaselineButNotOnItsOwnColumn)
{
    // The baseline keeps the 30 seconds set by add() and has one sub-score, so the later attempt
    // can show both a sub-score with a counterpart and one without.
    const auto base = add(ModuleKind::retell, "2025-03-09T02:00:00Z", 85.6, [](RecordMeta &m) {
        m.subScores = {{QStringLiteral("准确度"), 80}};
        m.retellMode = RetellMode::brief;
    });
    text(base, QStringLiteral("transcript.txt"), QStringLiteral("嗯嗯，那个，然后，就是说，嗯"));
    const auto later = add(ModuleKind::retell, "2025-03-10T02:00:00Z", 90.4, [](RecordMeta &m) {
        m.subScores = {{QStringLiteral("准确度"), 78}, {QStringLiteral("完整度"), 70}};
        m.durationSeconds = 60;
    });
    text(later, QStringLiteral("transcript.txt"), QStringLiteral("春天来了，花都开了"));

    // Passing the same record as entry and baseline marks the baseline's own column, which must
    // show no differences, not a row of ±0.
    RecordColumn own(base, base, app->userURL());
    EXPECT_EQ(own.totalDelta(), std::nullopt);
    for (const auto &m : own.metrics())
        EXPECT_EQ(m.delta, std::nullopt) << m.label.toStdString();
    EXPECT_TRUE(own.heading().endsWith(QStringLiteral(" · ") + retellMode::title(RetellMode::brief)));

    RecordColumn column(later, base, app->userURL());
    EXPECT_EQ(column.totalDelta(), (Delta{"+4", ScorePalette::excellent.ink()}));
    const auto metrics = column.metrics();
    // Two sub-scores come first, then the speed and the fillers; the indexes below depend on this
    // order.
    ASSERT_EQ(metrics.size(), 4);
    EXPECT_EQ(metrics[0].label, "准确度"); // code-point order: U+51C6 before U+5B8C
    EXPECT_EQ(metrics[0].delta, (Delta{"-2", ScorePalette::poor.ink()}));
    EXPECT_EQ(metrics[1].label, "完整度");
    EXPECT_EQ(metrics[1].delta, std::nullopt); // the baseline has no such score
    EXPECT_EQ(metrics[2].label, "语速");
    // The eight Chinese characters of the later transcript over 60 seconds; its commas are not
    // counted.
    EXPECT_EQ(metrics[2].value, "8 字/分");
    EXPECT_EQ(metrics[3].label, "填充词");
    EXPECT_EQ(metrics[3].value, "0");
    // Zero fillers is a real count and is still compared. The baseline's transcript is full of
    // them, so the drop takes the excellent ink.
    ASSERT_TRUE(metrics[3].delta);
    EXPECT_EQ(metrics[3].delta->ink, ScorePalette::excellent.ink());
    // The later attempt was saved without a retell mode, so its heading has no separator and no
    // mode title.
    EXPECT_FALSE(column.heading().contains(QStringLiteral(" · ")));

    // Taking the baseline away from an existing column must clear its differences without building
    // the column again.
    column.setBaseline(std::nullopt);
    EXPECT_EQ(column.totalDelta(), std::nullopt);
}

TEST_F(RecordColumnTest, UnscoredAttemptKeepsItsRows)
{
    // No transcript or character scores are saved for this attempt, so there is nothing to count
    // for a speed.
    const auto e = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", std::nullopt, [](RecordMeta &m) {
        m.subScores = {{QStringLiteral("准确度"), 80}};
    });
    RecordColumn column(e, std::nullopt, app->userURL());
    EXPECT_EQ(column.scoreText(), "未打分");
    EXPECT_EQ(column.metrics().size(), 2); // the sub-score and the fillers; no speed without text
}

TEST_F(RecordColumnTest, HiddenComparisonLaysColumnsOutAtTheirOwnWidth)
{
    QList<RecordEntry> chosen;
    const char *dates[] = {"2025-03-10T02:00:00Z", "2025-03-11T02:00:00Z", "2025-03-12T02:00:00Z",
                           "2025-03-13T02:00:00Z", "2025-03-14T02:00:00Z"};
    for (const char *date : dates) {
        const auto e = add(ModuleKind::retell, date, 80.0);
        text(e, QStringLiteral("transcript.txt"), QStringLiteral("春天来了，公园里的花都开了。").repeated(20));
        chosen.append(e);
    }
    RecordComparison comparison(app->userURL());
    comparison.resize(1200, 800);
    comparison.setChosen(chosen);
    // Five columns of 300 with the row's margins and spacing, before any
    // showing or resizing by the scroll area.
    EXPECT_EQ(comparison.widget()->width(), 32 + 5 * 300 + 4 * 12);
    // A hidden widget gets no layout pass by itself, so the layout is run by hand before the
    // columns' widths are read.
    comparison.widget()->layout()->activate();
    for (auto *column : comparison.findChildren<RecordColumn *>())
        EXPECT_EQ(column->width(), 300);
    // Fewer columns than before: the row narrows to fit again.
    comparison.setChosen(chosen.mid(0, 4));
    EXPECT_EQ(comparison.widget()->width(), 32 + 4 * 300 + 3 * 12);
}

TEST_F(RecordColumnTest, ColumnsTakeTheHeightTheirNumbersAndTextNeed)
{
    // Sub-scores, a speed and fillers above a transcript that runs far
    // below the window: the rows keep their own height and the text its
    // whole length, in a comparison that scrolls.
    QList<RecordEntry> chosen;
    const char *dates[] = {"2025-03-10T02:00:00Z", "2025-03-11T02:00:00Z"};
    for (const char *date : dates) {
        const auto e = add(ModuleKind::retell, date, 80.0, [](RecordMeta &m) {
            m.subScores = {{QStringLiteral("准确度"), 80},
                           {QStringLiteral("流利度"), 70},
                           {QStringLiteral("表达"), 75},
                           {QStringLiteral("覆盖度"), 90}};
            m.durationSeconds = 60;
        });
        text(e, QStringLiteral("transcript.txt"), QStringLiteral("嗯，春天来了，公园里的花都开了。").repeated(30));
        chosen.append(e);
    }
    RecordComparison comparison(app->userURL());
    comparison.resize(1000, 700);
    comparison.setChosen(chosen);
    comparison.show();
    // Showing the window posts layout requests, and handling these can post more, so several
    // rounds let the heights settle.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    EXPECT_EQ(clippedText(&comparison), QStringList());
    for (RecordColumn *column : comparison.findChildren<RecordColumn *>()) {
        EXPECT_GE(column->height(), column->heightForWidth(column->width()));
        // The metric rows lie one under the other.
        QList<QLabel *> labels;
        // Labels that the column itself keeps hidden may have stale geometry and would report
        // false overlaps.
        for (QLabel *label : column->findChildren<QLabel *>())
            if (label->isVisibleTo(column))
                labels.append(label);
        for (QLabel *a : labels)
            for (QLabel *b : labels) {
                if (a == b)
                    continue;
                // Labels can sit in different nested parents, so both rectangles are mapped into
                // the column before they are compared.
                const QRect ra(a->mapTo(column, QPoint(0, 0)), a->size());
                const QRect rb(b->mapTo(column, QPoint(0, 0)), b->size());
                EXPECT_FALSE(ra.intersects(rb)) << a->text().toStdString() << " / " << b->text().toStdString();
            }
        auto *transcript = column->findChild<StyledRunsView *>(QStringLiteral("columnTranscript"));
        ASSERT_NE(transcript, nullptr);
        EXPECT_GE(transcript->height(), transcript->heightForWidth(transcript->width()));
    }
    // The text runs below the window: the comparison scrolls to it.
    EXPECT_GT(comparison.verticalScrollBar()->maximum(), 0);
}
