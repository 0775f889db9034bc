/*
 * Measures what was said in a take: characters, speed and filler words, together with the Chinese
 * sentence that describes them for a prompt. The table builds the metrics from a transcript and a
 * duration, then checks the numbers and the sentence made from them. The remaining tests cover a
 * duration that is not a number, and the JSON form, which must read back equal and be refused when
 * a field is missing or has the wrong type.
 */
#include "scoring/SpeechMetrics.h"
#include "util/LarkError.h"

#include "support/QtPrinters.h"
#include <QJsonDocument>
#include <cmath>

#include <gtest/gtest.h>

using namespace lark;

TEST(SpeechMetrics, MeasuresAndDescribesTakes)
{
    struct Case {
        QString transcript;
        double seconds;
        // Punctuation is not counted: the long sentence with 嗯 and 就是 has 19 characters without
        // its commas and full stop.
        qint64 chars;
        // Given from 3 seconds upwards. Ten characters in 3 s are 200 a minute, while the same ten
        // in 2.9 s give no speed.
        std::optional<double> perMinute;
        qint64 fillers;
        // Seconds are cut to whole ones, so 8.5 shows as 8. The usual reading range is mentioned
        // only beside a speed.
        QString text;
    };
    const QString ten = QStringLiteral("今天天气很好我们出去");
    const Case cases[] = {
        {QString(), 0, 0, std::nullopt, 0, QStringLiteral("说了 0 个字，用时 0 秒；几乎没有填充词")},
        {ten, 3, 10, 200.0, 0,
         QStringLiteral("说了 10 个字，用时 3 秒；语速约 200 字/分钟（正常朗读约 250–300）；几乎没有填充词")},
        {ten, 2.9, 10, std::nullopt, 0, QStringLiteral("说了 10 个字，用时 2 秒；几乎没有填充词")},
        {QStringLiteral("嗯，我觉得今天很开心，然后就是，就是去了公园。"), 8.5, 19, 134.11764705882354, 3,
         QStringLiteral("说了 19 个字，用时 8 秒；语速约 134 字/分钟（正常朗读约 250–300）；"
                        "填充/口头禅词 3 个（就是×2、嗯×1）")},
        // Hedges and vague words are no fillers, nor is a lone 然后.
        {QStringLiteral("我觉得很开心，然后走了"), 10, 10, 60.0, 0,
         QStringLiteral("说了 10 个字，用时 10 秒；语速约 60 字/分钟（正常朗读约 250–300）；几乎没有填充词")},
        // The speed is truncated, not rounded: 7 ÷ 3 × 60 = 139.99…
        {QStringLiteral("嗯嗯嗯嗯嗯嗯嗯"), 3.0001, 7, 7 / 3.0001 * 60, 7,
         QStringLiteral(
             "说了 7 个字，用时 3 秒；语速约 139 字/分钟（正常朗读约 250–300）；填充/口头禅词 7 个（嗯×7）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transcript.toStdString());
        const SpeechMetrics m(c.transcript, c.seconds);
        EXPECT_EQ(m.charCount, c.chars);
        EXPECT_EQ(m.durationSeconds, c.seconds);
        // Compared exactly, so an expected value has to be worked out in the same order as the
        // code does, down to the last bit.
        EXPECT_EQ(m.charsPerMinute, c.perMinute);
        EXPECT_EQ(m.fillerCount, c.fillers);
        EXPECT_EQ(m.promptDescription(), c.text);
    }

    const SpeechMetrics example(QStringLiteral("嗯，我觉得今天很开心，然后就是，就是去了公园。"), 8.5);
    // The map is ordered by key, with 嗯 first, while the sentence above names 就是×2 before 嗯×1, the
    // more frequent one first.
    EXPECT_EQ(example.fillers, (QMap<QString, qint64>{{QStringLiteral("嗯"), 1}, {QStringLiteral("就是"), 2}}));
}

TEST(SpeechMetrics, UndefinedDurationGivesNoSpeed)
{
    // Comparisons with NaN are false and converting it to an integer is undefined in C++, so
    // neither the speed limit nor the whole seconds can be left to plain arithmetic. The duration
    // itself is not checked, as NaN never equals itself.
    const SpeechMetrics m(QStringLiteral("你好"), std::nan(""));
    EXPECT_FALSE(m.charsPerMinute.has_value());
    EXPECT_EQ(m.promptDescription(), QStringLiteral("说了 2 个字，用时 0 秒；几乎没有填充词"));
}

TEST(SpeechMetrics, JsonKeepsOptionalSpeedOutAndIsStrict)
{
    // Six characters in six seconds: long enough for a speed, so all five keys are present to be
    // removed or spoilt below.
    const SpeechMetrics fast(QStringLiteral("嗯，就是就是好"), 6);
    const QJsonObject o = fast.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"charCount", "charsPerMinute", "durationSeconds", "fillerCount", "fillers"}));
    EXPECT_EQ(SpeechMetrics::fromJson(o), fast);

    const SpeechMetrics shortTake(QStringLiteral("你好"), 1);
    const QJsonObject s = shortTake.toJson();
    // An absent speed means an absent key, not a null, and reading must accept that.
    EXPECT_FALSE(s.contains("charsPerMinute"));
    EXPECT_EQ(SpeechMetrics::fromJson(s), shortTake);

    // Works on a copy of the valid object, so each bad one differs from it in a single field.
    auto without = [&o](const QString &key) {
        QJsonObject c = o;
        c.remove(key);
        return c;
    };
    auto with = [&o](const QString &key, const QJsonValue &v) {
        QJsonObject c = o;
        c.insert(key, v);
        return c;
    };
    // Being optional does not excuse a wrong type: a speed given as text is refused. So are a
    // count with a fraction and a filler count that is a boolean, instead of being rounded or
    // converted.
    const QJsonObject bad[] = {
        without("fillerCount"),
        without("charCount"),
        without("durationSeconds"),
        without("fillers"),
        with("charsPerMinute", QStringLiteral("fast")),
        with("fillerCount", 1.5),
        with("fillers", QJsonObject{{QStringLiteral("嗯"), true}}),
    };
    for (const QJsonObject &b : bad) {
        SCOPED_TRACE(QJsonDocument(b).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_THROW(SpeechMetrics::fromJson(b), DecodeError);
    }
}
