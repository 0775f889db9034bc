/*
 * Checks the reading of single characters as toneless pinyin, the likeness of two syllables, and
 * the matching of a written pinyin line to its text. Toneless readings are remembered for the
 * whole process and a shared counter tells how often one was really computed, so the caching tests
 * read that counter before their first request and compare differences. They also need characters
 * that have not been asked for before. The similarity and alignment tests use no such state and
 * can run in any order.
 */
#include "scoring/Pinyin.h"
#include "scoring/PinyinText.h"

#include "support/QtPrinters.h"
#include <QStringList>

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace lark;

TEST(Pinyin, TonelessGivesLowerCaseSyllablesWithoutMarks)
{
    struct Case {
        QString character;
        QString expected;
    };
    // Dropping the tone makes 好 and 号 the same syllable. Digits and punctuation come back
    // unchanged, and a Latin letter comes back in lower case.
    const Case cases[] = {
        {QStringLiteral("中"), QStringLiteral("zhong")},
        {QStringLiteral("好"), QStringLiteral("hao")},
        {QStringLiteral("号"), QStringLiteral("hao")},
        {QStringLiteral("绿"), QStringLiteral("lu")}, // ü loses its dots
        {QStringLiteral("女"), QStringLiteral("nu")},
        {QString(QChar(0xF900)), QStringLiteral("qi")},
        {QStringLiteral("A"), QStringLiteral("a")},
        {QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("，"), QStringLiteral("，")},
        // Stripping removes a lone combining mark entirely; the character
        // itself then stands for its pinyin.
        {QString(QChar(0x0301)), QString(QChar(0x0301))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(Pinyin::toneless(c.character), c.expected);
    }
}

TEST(Pinyin, TonelessTransformsEachCharacterOnce)
{
    const QString rare = QStringLiteral("龘");
    // The difference below is 1 only if nothing earlier in the process has asked for this
    // character; otherwise both calls would be hits and it would be 0.
    const quint64 before = Pinyin::transformCount();
    const QString first = Pinyin::toneless(rare);
    const QString second = Pinyin::toneless(rare);
    EXPECT_EQ(first, QStringLiteral("da"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(Pinyin::transformCount() - before, 1u);
}

TEST(Pinyin, TonelessIsSafeFromSeveralThreads)
{
    // Characters no other test asks for, so every one starts as a miss.
    const QStringList chars =
        QStringLiteral("鑫淼焱垚犇骉麤靐飍羴鱻猋厵赑嚞掱孨惢聶劦").split(QString(), Qt::SkipEmptyParts);
    const quint64 before = Pinyin::transformCount();

    constexpr int threadCount = 8;
    // Sized before the threads start, so each thread appends to its own element and the vector
    // itself never reallocates under them. That is why no lock is needed here.
    std::vector<QStringList> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([&chars, &results, t] {
            // Each thread shuffles its own copy with its own seed, so the threads meet the
            // uncached characters in different orders and mix misses with hits.
            QStringList order = chars;
            std::shuffle(order.begin(), order.end(), std::mt19937(t));
            for (int round = 0; round < 50; ++round)
                for (const QString &c : order)
                    Pinyin::toneless(c);
            // Collects in the original order, not the shuffled one, so that the lists can be
            // compared between threads.
            for (const QString &c : chars)
                results[t].append(Pinyin::toneless(c));
        });
    }
    // Both the counter and the results are read only after every thread has finished.
    for (auto &thread : threads)
        thread.join();

    const quint64 computed = Pinyin::transformCount() - before;
    // A race may compute a character once per thread, never more often.
    EXPECT_GE(computed, static_cast<quint64>(chars.size()));
    // With 20 characters and 8 threads the count must lie between 20 and 160.
    EXPECT_LE(computed, static_cast<quint64>(chars.size() * threadCount));
    // Agreement alone would also pass if all threads shared the same wrong answer, so two entries
    // of the reference list are then checked against known syllables.
    for (int t = 1; t < threadCount; ++t)
        EXPECT_EQ(results[t], results[0]);
    EXPECT_EQ(results[0].first(), QStringLiteral("xin"));
    EXPECT_EQ(results[0].at(1), QStringLiteral("miao"));

    // Everything is remembered now.
    const quint64 settled = Pinyin::transformCount();
    for (const QString &c : chars)
        Pinyin::toneless(c);
    EXPECT_EQ(Pinyin::transformCount(), settled);
}

// The distance is divided by the length of the longer string: zhong and zong differ by one
// deletion in five, giving 0.8 in either order. Two empty strings count as equal, which also keeps
// the division away from zero.
TEST(Pinyin, SimilarityIsOneMinusRelativeEditDistance)
{
    struct Case {
        QString a;
        QString b;
        double expected;
    };
    // Three UTF-16 units but two characters. Counting units would make it one insertion in three,
    // about 0.67, instead of the expected 0.5.
    const QString luDecomposed = QStringLiteral("lu") + QChar(0x0308);
    const Case cases[] = {
        {QStringLiteral("zhong"), QStringLiteral("zong"), 0.8},
        {QStringLiteral("zong"), QStringLiteral("zhong"), 0.8},
        {QStringLiteral("shi"), QStringLiteral("si"), 1.0 - 1.0 / 3.0},
        {QStringLiteral("an"), QStringLiteral("ang"), 1.0 - 1.0 / 3.0},
        {QStringLiteral("ba"), QStringLiteral("ma"), 0.5},
        {QStringLiteral("ma"), QStringLiteral("shi"), 0.0},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 1.0 - 3.0 / 7.0},
        {QStringLiteral("hao"), QStringLiteral("hao"), 1.0},
        {QString(), QString(), 1.0},
        {QString(), QStringLiteral("a"), 0.0},
        {QStringLiteral("a"), QString(), 0.0},
        // Counted in characters: "lü" written with a combining diaeresis is
        // two characters, so one substitution away from "lu".
        {luDecomposed, QStringLiteral("lu"), 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + u'/' + c.b).toStdString());
        // Allows for the last bits of rounding, since values such as 1 - 1/3 have no exact double.
        EXPECT_DOUBLE_EQ(Pinyin::similarity(c.a, c.b), c.expected);
    }
}

TEST(PinyinText, GivesEachChineseCharacterItsSyllable)
{
    using Entry = std::optional<QString>;
    // The outer optional tells whether the whole line fits. The inner ones hold a place for every
    // character, so the comma keeps its slot and five entries come from four syllables.
    const auto aligned = PinyinText::align(QStringLiteral("你好，世界"), QStringLiteral("nǐ hǎo shì jiè"));
    ASSERT_TRUE(aligned.has_value());
    const QList<Entry> expected{QStringLiteral("nǐ"), QStringLiteral("hǎo"), std::nullopt, QStringLiteral("shì"),
                                QStringLiteral("jiè")};
    EXPECT_EQ(*aligned, expected);

    // Latin letters, digits and spaces take no syllable; tone digits stay.
    const auto mixed = PinyinText::align(QStringLiteral("A 你1好"), QStringLiteral("ni3 hao3"));
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(*mixed,
              (QList<Entry>{std::nullopt, std::nullopt, QStringLiteral("ni3"), std::nullopt, QStringLiteral("hao3")}));

    // Runs of any white space separate once: spaces, tabs, line breaks, the
    // ideographic space.
    const auto spaced =
        PinyinText::align(QStringLiteral("你好世界"), QStringLiteral("  nǐ \t hǎo\r\nshì\u3000\u3000jiè \n"));
    // Leading and trailing white space must not produce empty syllables, or the count would exceed
    // the four characters.
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(*spaced, (QList<Entry>{QStringLiteral("nǐ"), QStringLiteral("hǎo"), QStringLiteral("shì"),
                                     QStringLiteral("jiè")}));
}

TEST(PinyinText, RefusesPinyinThatDoesNotFit)
{
    struct Case {
        QString text;
        QString pinyin;
    };
    // The number of syllables must equal the number of Chinese characters, so both one too few and
    // one too many are refused. Zero syllables are refused even where zero would match, as with
    // abc and an empty line.
    const Case cases[] = {
        {QStringLiteral("你好吗"), QStringLiteral("ni hao")},
        {QStringLiteral("你好吗"), QStringLiteral("ni hao ma a")},
        {QStringLiteral("你好"), QString()},
        {QStringLiteral("你好"), QStringLiteral(" \t\n ")},
        {QStringLiteral("abc"), QString()}, // no syllables, even without CJK
        {QString(), QStringLiteral("   ")},
        {QStringLiteral("abc"), QStringLiteral("ni")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.text + u'|' + c.pinyin).toStdString());
        EXPECT_FALSE(PinyinText::align(c.text, c.pinyin).has_value());
    }
}
