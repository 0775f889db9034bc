#include "scoring/CTCAlign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace lark;

namespace {

constexpr int a = 1;
constexpr int b = 2;

// Rows of log posteriors over the tokens blank, a, b.
LogPosteriors alignmentGrid(const std::vector<std::vector<float>> &rows)
{
    LogPosteriors lp;
    lp.frames = static_cast<int>(rows.size());
    lp.vocab = rows.empty() ? 3 : static_cast<int>(rows[0].size());
    lp.frameSeconds = 0.04;
    for (const auto &r : rows)
        lp.data.insert(lp.data.end(), r.begin(), r.end());
    return lp;
}

std::vector<std::vector<int>> framesOf(const ForcedAlignment &fa)
{
    std::vector<std::vector<int>> out;
    for (const TokenSpan &s : fa.spans)
        out.push_back(s.frames);
    return out;
}

// Every valid CTC path for the targets, by brute force: the best score and
// the frames of each target on it (the first best path found in an order
// that does not matter for random scores, where ties do not occur).
struct Brute {
    double best = -std::numeric_limits<double>::infinity();
    std::vector<std::vector<int>> frames;
};

Brute bruteForce(const LogPosteriors &lp, const std::vector<int> &targets, int blank)
{
    const int S = 2 * static_cast<int>(targets.size()) + 1;
    auto label = [&](int s) { return s % 2 ? targets[(s - 1) / 2] : blank; };
    Brute out;
    std::vector<int> path;
    std::function<void(int, double)> walk = [&](int t, double score) {
        if (t == lp.frames) {
            if ((path.back() == S - 1 || path.back() == S - 2) && score > out.best) {
                out.best = score;
                out.frames.assign(targets.size(), {});
                for (int f = 0; f < lp.frames; ++f)
                    if (path[f] % 2)
                        out.frames[(path[f] - 1) / 2].push_back(f);
            }
            return;
        }
        std::vector<int> next;
        if (t == 0) {
            next = {0, 1};
        } else {
            const int s = path.back();
            next.push_back(s);
            if (s + 1 < S)
                next.push_back(s + 1);
            if (s + 2 < S && (s + 2) % 2 == 1 && targets[(s + 1) / 2] != targets[(s - 1) / 2])
                next.push_back(s + 2);
        }
        for (int s : next) {
            path.push_back(s);
            walk(t + 1, score + lp.at(t, label(s)));
            path.pop_back();
        }
    };
    walk(0, 0);
    return out;
}

} // namespace

TEST(CTCAlign, NothingWithoutTargetsFramesOrAPath)
{
    const LogPosteriors two = alignmentGrid({{-1, -0.5f, -2}, {-1, -0.5f, -2}});
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{}, 0), std::nullopt);
    EXPECT_EQ(CTCAlign::forcedAlign(alignmentGrid({}), std::vector<int>{a}, 0), std::nullopt);
    // Two equal neighbours need a blank frame between them.
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{a, a}, 0), std::nullopt);
    // More targets than frames.
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{a, b, a}, 0), std::nullopt);
    // Tokens the posteriors do not have.
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{3}, 0), std::nullopt);
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{-1}, 0), std::nullopt);
    EXPECT_EQ(CTCAlign::forcedAlign(two, std::vector<int>{a}, 5), std::nullopt);
}

TEST(CTCAlign, SmallCases)
{
    const struct {
        const char *name;
        std::vector<std::vector<float>> rows;
        std::vector<int> targets;
        std::vector<std::vector<int>> frames;
        double logLikelihood;
    } cases[] = {
        {"a a over a, blank, a", {{-3, -0.1f, -4}, {-0.2f, -2, -4}, {-3, -0.3f, -4}}, {a, a}, {{0}, {2}}, -0.6},
        {"a b over two frames", {{-1, -0.5f, -2}, {-1, -3, -0.25f}}, {a, b}, {{0}, {1}}, -0.75},
        // All frames prefer the blank: the target still takes one frame.
        {"a among blanks", {{-0.1f, -5, -9}, {-0.1f, -4, -9}, {-0.1f, -6, -9}, {-0.1f, -7, -9}}, {a}, {{1}}, -4.3},
        // A token held over several frames.
        {"b held", {{-0.1f, -5, -5}, {-5, -5, -0.1f}, {-5, -5, -0.2f}, {-0.1f, -5, -5}}, {b}, {{1, 2}}, -0.5},
    };
    for (const auto &c : cases) {
        const auto fa = CTCAlign::forcedAlign(alignmentGrid(c.rows), c.targets, 0);
        ASSERT_TRUE(fa) << c.name;
        EXPECT_EQ(framesOf(*fa), c.frames) << c.name;
        EXPECT_NEAR(fa->logLikelihood, c.logLikelihood, 1e-5) << c.name;
        for (size_t j = 0; j < c.targets.size(); ++j)
            EXPECT_EQ(fa->spans[j].token, c.targets[j]) << c.name;
    }
}

TEST(CTCAlign, TiesGoToStayingThenAdvancingThenTheFinalBlank)
{
    // Rows are blank, a, b; targets a, b. Each case has two best paths of
    // equal score; the rule picks one.
    const struct {
        const char *name;
        std::vector<std::vector<float>> rows;
        std::vector<std::vector<int>> frames;
        double logLikelihood;
    } cases[] = {
        // Frame 0 on blank or on a scores the same: a stays from frame 0.
        {"stay over advance", {{-1, -1, -5}, {-5, -0.1f, -5}, {-5, -5, -0.1f}}, {{0, 1}, {2}}, -1.2},
        // Frame 1 on a or on blank scores the same: b is reached through
        // the blank rather than by skipping it.
        {"advance over skip", {{-3, -0.1f, -5}, {-1, -1, -5}, {-5, -5, -0.1f}, {-5, -5, -0.1f}}, {{0}, {2, 3}}, -1.3},
        // Everything equal: the path ends on the final blank, and b is left
        // as early as it can be.
        {"final blank", std::vector<std::vector<float>>(5, {-1, -1, -1}), {{0}, {1}}, -5.0},
    };
    for (const auto &c : cases) {
        const auto fa = CTCAlign::forcedAlign(alignmentGrid(c.rows), std::vector<int>{a, b}, 0);
        ASSERT_TRUE(fa) << c.name;
        EXPECT_EQ(framesOf(*fa), c.frames) << c.name;
        EXPECT_NEAR(fa->logLikelihood, c.logLikelihood, 1e-5) << c.name;
    }
}

TEST(CTCAlign, FindsTheBestPathOfAllValidOnes)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-6.0f, 0.0f);
    std::uniform_int_distribution<int> tokenOf(1, 3);
    for (int round = 0; round < 300; ++round) {
        const int T = 1 + round % 7;
        const int L = 1 + (round / 7) % 4;
        std::vector<std::vector<float>> rows(T, std::vector<float>(4));
        for (auto &r : rows)
            for (float &v : r)
                v = value(rng);
        std::vector<int> targets(L);
        for (int &k : targets)
            k = tokenOf(rng);
        const LogPosteriors lp = alignmentGrid(rows);
        const Brute brute = bruteForce(lp, targets, 0);
        const auto fa = CTCAlign::forcedAlign(lp, targets, 0);
        if (std::isinf(brute.best)) {
            EXPECT_EQ(fa, std::nullopt) << round;
            continue;
        }
        ASSERT_TRUE(fa) << round;
        EXPECT_NEAR(fa->logLikelihood, brute.best, 1e-4) << round;
        EXPECT_EQ(framesOf(*fa), brute.frames) << round;
    }
}

TEST(CTCAlign, FreeLogLikelihoodSumsTheFrameMaxima)
{
    const LogPosteriors lp = alignmentGrid({{-0.1f, -3, -4}, {-5, -2, -0.2f}, {-7, -0.3f, -0.3f}});
    EXPECT_NEAR(CTCAlign::freeLogLikelihood(lp), -0.6, 1e-6);
    EXPECT_EQ(CTCAlign::freeLogLikelihood(alignmentGrid({})), 0.0);
}

TEST(CTCAlign, BackPointersTakeTwoBitsPerCell)
{
    // 30 minutes at 0.04 s a frame, a passage of 10,000 characters.
    EXPECT_LT(CTCAlign::workingBytes(45000, 10000), size_t(230) << 20);
    EXPECT_GT(CTCAlign::workingBytes(45000, 10000), size_t(45000) * 20001 / 4);
}
