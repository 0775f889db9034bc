// The score summary: cells and their order, rounding and colours of the
// unrounded scores, the confetti threshold, and odd values from the scorer
// (not a number, out of range) shown through the one score formatter.
#include "readaloud/ScoreSummary.h"

#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/InkLabel.h"
#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lark;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ReadAloudResult result(double total, double accuracy, double completeness, std::optional<double> fluency,
                       std::optional<double> cpm, qint64 extra)
{
    ReadAloudResult r;
    r.total = total;
    r.accuracy = accuracy;
    r.completeness = completeness;
    r.fluency = fluency;
    r.charsPerMinute = cpm;
    r.extraCount = extra;
    return r;
}

using Cells = QList<std::pair<QString, QString>>;

} // namespace

TEST(ScoreSummary, CellsAreSortedRoundedAndOnlyWhereTheyApply)
{
    Motion::setReduced(true);
    const struct {
        ReadAloudResult r;
        Cells cells;
    } cases[] = {
        {result(88.4, 84.5, 100, 72.49, 123.9, 1),
         {{"88", "总分"}, {"85", "准确度"}, {"100", "完整度"}, {"72", "流利度"}, {"123", "字/分钟"}, {"1", "多读"}}},
        // No fluency, no speed, no extra characters: just the two sub-scores.
        {result(60, 55, 65, std::nullopt, std::nullopt, 0), {{"60", "总分"}, {"55", "准确度"}, {"65", "完整度"}}},
        // Out of range and not-a-number values from the scorer.
        {result(104.2, -3, kNaN, kInf, kNaN, 0),
         {{"100", "总分"}, {"0", "准确度"}, {"—", "完整度"}, {"—", "流利度"}, {"—", "字/分钟"}}},
        {result(kNaN, 50, 50, std::nullopt, 1e300, 2),
         {{"—", "总分"}, {"50", "准确度"}, {"50", "完整度"}, {"1000000000000", "字/分钟"}, {"2", "多读"}}},
    };
    for (const auto &c : cases) {
        ScoreSummary summary;
        summary.setResult(c.r);
        EXPECT_EQ(summary.cells(), c.cells);
    }
}

TEST(ScoreSummary, ColoursFollowTheUnroundedScore)
{
    ScoreSummary summary;
    summary.setResult(result(85, 84.5, 70, 54.99, std::nullopt, 0));
    QList<Ink> inks;
    for (InkLabel *l : summary.findChildren<InkLabel *>(QStringLiteral("scoreSummaryNumber")))
        inks.append(l->ink());
    // 84.5 shows 85 but keeps the colour of the band from 70.
    EXPECT_EQ(inks, (QList<Ink>{ScorePalette::good.ink(), ScorePalette::good.ink(), ScorePalette::poor.ink()}));
    EXPECT_EQ(summary.totalLabel()->palette().color(QPalette::WindowText),
              Theme::color(ScorePalette::excellent.ink(), summary.palette()));
}

TEST(ScoreSummary, ConfettiFromNinetyAndNeverForAValueThatIsNotANumber)
{
    const struct {
        double total;
        qint64 trigger;
    } cases[] = {{90, 9001}, {89.99, 0}, {95.5, 9551}, {100, 10001}, {130, 10001}, {kNaN, 0}, {kInf, 0}, {-5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ScoreSummary::confettiTrigger(c.total), c.trigger) << c.total;

    // The page's layer is fired when the summary shows, and again after it
    // was hidden (a reopened attempt celebrates again).
    Motion::setReduced(false);
    QWidget page;
    page.resize(600, 400);
    auto *layer = new ConfettiLayer(&page);
    auto *summary = new ScoreSummary(&page);
    summary->setConfetti(layer);
    summary->setResult(result(92, 90, 90, std::nullopt, std::nullopt, 0));
    page.show();
    EXPECT_EQ(layer->trigger(), 9201);
    EXPECT_TRUE(layer->burstPending());
    summary->hide();
    EXPECT_EQ(layer->trigger(), 0);
    summary->show();
    EXPECT_EQ(layer->trigger(), 9201);
    summary->setResult(result(kNaN, 90, 90, std::nullopt, std::nullopt, 0));
    EXPECT_EQ(layer->trigger(), 0);
    EXPECT_FALSE(summary->totalLabel()->isVisibleTo(summary));
    Motion::setReduced(true);
}

TEST(ScoreSummary, CheerLineFollowsTheClampedTotal)
{
    ScoreSummary summary;
    summary.setResult(result(120, 90, 90, std::nullopt, std::nullopt, 0));
    EXPECT_EQ(summary.cheerText(), QString("太棒了！这次发挥非常出色，继续保持 🎉"));
    summary.setResult(result(59.9, 90, 90, std::nullopt, std::nullopt, 0));
    EXPECT_EQ(summary.cheerText(), QString("开口练习本身就很了不起，每次都会比上一次更好，别灰心，再来一次！"));
}
