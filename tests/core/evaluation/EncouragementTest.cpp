#include "evaluation/Encouragement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lark;

TEST(Encouragement, ChoosesTheLineOfTheScoreBand)
{
    const QString top = QStringLiteral("太棒了！这次发挥非常出色，继续保持 🎉");
    const QString good = QStringLiteral("很不错！基础扎实，再打磨几个细节就更好了 👍");
    const QString fair = QStringLiteral("做得好，已经有明显进步的空间可以抓住了，继续加油 💪");
    const QString start = QStringLiteral("迈出了很好的一步，对照下面的建议再练一次，分数会涨的");
    const QString rest = QStringLiteral("开口练习本身就很了不起，每次都会比上一次更好，别灰心，再来一次！");
    const struct {
        double score;
        QString line;
    } cases[] = {
        {120, top},
        {100, top},
        {90, top},
        {89.99, good},
        {80, good},
        {79.99, fair},
        {70, fair},
        {69.9, start},
        {60, start},
        {59.9, rest},
        {0, rest},
        {-5, rest},
        {std::numeric_limits<double>::quiet_NaN(), rest},
        {std::numeric_limits<double>::infinity(), top},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Encouragement::cheer(c.score), c.line) << c.score;
}

TEST(Encouragement, ConfettiStartsAtNinety)
{
    EXPECT_TRUE(90 >= Encouragement::confettiThreshold);
    EXPECT_FALSE(89.9 >= Encouragement::confettiThreshold);
}
