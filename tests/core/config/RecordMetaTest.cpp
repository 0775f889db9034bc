/*
 * Checks the metadata stored with each practice record: its JSON form, how it treats damage, and
 * the titles and comparison keys derived from it. Records are encoded to bytes and decoded again,
 * with dates kept to the whole second. Seven members are mandatory, while the optional ones may be
 * missing or null but must be well formed when present. Two helpers supply the starting points, a
 * record with the optional fields filled and a minimal valid object that tests damage one member
 * at a time.
 */
#include "config/RecordMeta.h"
#include "config/RecordEntry.h"
#include "support/ConfigFixtures.h"
#include "util/Json.h"
#include "util/JsonEncode.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace lark;
using lark::test::utc;

namespace {

// A complete record with every optional field set.
RecordMeta fullRecord()
{
    // Values are chosen to show losses: 61.5, 87.25 and 91.5 would change if numbers were rounded
    // to integers. The mode and style fields are filled together although this is a retell record,
    // since the fields are independent when stored.
    RecordMeta m(QStringLiteral("2025-03-05T16-00-00_retell"), ModuleKind::retell, utc("2025-03-05T08:00:00Z"));
    m.parentID = QStringLiteral("2025-03-05T15-59-00_readAloud");
    m.retellMode = RetellMode::brief;
    m.speakMode = SpeakMode::report;
    m.speakStyle = SpeakStyle::reportWork;
    m.topic = QStringLiteral("我的家乡");
    m.durationSeconds = 61.5;
    m.totalScore = 87.25;
    m.subScores = {{QStringLiteral("覆盖度"), 80}, {QStringLiteral("准确度"), 91.5}};
    m.source = NewsSource(QStringLiteral("标题"), QStringLiteral("https://news.example.cn/a/1"),
                          QStringLiteral("正文。"), QStringLiteral("https://news.example.cn/a/1.mp3"));
    m.asrModel = QStringLiteral("sherpa-onnx-paraformer-zh");
    m.scoringEngine = QStringLiteral("ctcGOP");
    m.gopModel = QStringLiteral("fire-red-ctc");
    m.llmModel = QStringLiteral("qwen");
    m.promptHash = QStringLiteral("abc123");
    return m;
}

QJsonObject validObject()
{
    // Holds just the mandatory members. A fresh object is returned on each call, so callers can
    // edit it freely.
    return json::parseObject(R"({"schemaVersion":1,"id":"x","module":"readAloud","date":"2025-03-05T08:00:00Z",
                                 "language":"zh","durationSeconds":0,"subScores":{}})");
}

} // namespace

TEST(RecordMeta, NewRecordHasExactlyTheAlwaysWrittenKeys)
{
    const RecordMeta m(QStringLiteral("id1"), ModuleKind::readAloud, utc("2025-03-05T08:00:00Z"));
    const QJsonObject o = m.toJson();
    // Unset optionals are omitted, but a zero duration and an empty score map are written, because
    // decoding requires both.
    EXPECT_EQ(o.keys(),
              (QStringList{"date", "durationSeconds", "id", "language", "module", "schemaVersion", "subScores"}));
    EXPECT_EQ(o.value("schemaVersion").toInteger(), 1);
    // The fallback of -1 tells a stored zero from a missing or non-numeric value, which would
    // otherwise read as 0 as well.
    EXPECT_EQ(o.value("durationSeconds").toDouble(-1), 0);
    EXPECT_EQ(o.value("subScores"), QJsonValue(QJsonObject()));
    EXPECT_EQ(o.value("language").toString(), QStringLiteral("zh"));
    EXPECT_EQ(o.value("module").toString(), QStringLiteral("readAloud"));
    EXPECT_EQ(o.value("date").toString(), QStringLiteral("2025-03-05T08:00:00Z"));
    EXPECT_EQ(RecordMeta::decode(m.encode()), m);
}

TEST(RecordMeta, RoundTripKeepsEveryFieldButTheFractionOfASecond)
{
    const RecordMeta full = fullRecord();
    const RecordMeta back = RecordMeta::decode(full.encode());
    EXPECT_EQ(back, full);
    // Checks the audio address on its own, so its survival does not rest on how sources are
    // compared.
    EXPECT_EQ(back.source->audioURL, full.source->audioURL);

    RecordMeta fractional = full;
    // With 750 ms added, the record is written as 08:00:00, so the fraction is cut off and not
    // rounded up to the next second. Comparison does see milliseconds, which is why the decoded
    // record differs from the one encoded.
    fractional.date = full.date.addMSecs(750);
    const RecordMeta truncated = RecordMeta::decode(fractional.encode());
    EXPECT_EQ(truncated.date, full.date);
    EXPECT_NE(truncated, fractional);

    // Equal documents hash alike; a changed field gives a different document.
    RecordMeta other = full;
    other.subScores.insert(QStringLiteral("表达"), 70);
    EXPECT_NE(other, full);
    // full and back fall together into one element and other stays separate, giving 2. This needs
    // equal records to have equal hashes.
    EXPECT_EQ(QSet<RecordMeta>({full, back, other}).size(), 2);
}

TEST(RecordMeta, DecodingRejectsDamagedDocuments)
{
    using Edit = std::function<void(QJsonObject &)>;
    // Pairs a label for the failure message with one change to a valid object, so a rejection can
    // be traced to that change.
    struct Case {
        const char *what;
        Edit edit;
    };
    // The lambda keeps the key pointer and not a copy of its text. That works because the keys
    // passed in are string literals, which live as long as the program.
    const auto set = [](const char *key, QJsonValue v) {
        return Edit([=](QJsonObject &o) { o.insert(QString::fromLatin1(key), v); });
    };
    const auto drop = [](const char *key) { return Edit([=](QJsonObject &o) { o.remove(QString::fromLatin1(key)); }); };
    const QJsonValue null(QJsonValue::Null);
    std::vector<Case> cases;
    // Every mandatory member is tried both missing and null, which makes 14 cases from 7 names. An
    // empty score map is valid, but leaving the map out is not.
    for (const char *key : {"schemaVersion", "id", "module", "date", "language", "durationSeconds", "subScores"}) {
        cases.push_back({key, drop(key)});
        cases.push_back({key, set(key, null)});
    }
    // Types are not converted: 5.5 and true are no schema version, and "90" is no score. Dates
    // need a zone and must not carry a fraction, matching what encoding writes. "intro" fails as a
    // style because it names a mode.
    const Case more[] = {
        {"schemaVersion as string", set("schemaVersion", QStringLiteral("1"))},
        {"schemaVersion 5.5", set("schemaVersion", 5.5)},
        {"schemaVersion bool", set("schemaVersion", true)},
        {"id number", set("id", 5)},
        {"module unknown", set("module", QStringLiteral("ReadAloud"))},
        {"module number", set("module", 0)},
        {"fractional date", set("date", QStringLiteral("2025-03-05T08:00:00.500Z"))},
        {"date without zone", set("date", QStringLiteral("2025-03-05T08:00:00"))},
        {"date garbage", set("date", QStringLiteral("yesterday"))},
        {"date number", set("date", 1741161600)},
        {"language array", set("language", QJsonArray{QStringLiteral("zh")})},
        {"durationSeconds string", set("durationSeconds", QStringLiteral("0"))},
        {"subScores array", set("subScores", QJsonArray())},
        {"subScores of strings", set("subScores", QJsonObject{{QStringLiteral("a"), QStringLiteral("1")}})},
        {"subScores with null", set("subScores", QJsonObject{{QStringLiteral("a"), null}})},
        {"retellMode unknown", set("retellMode", QStringLiteral("Normal"))},
        {"speakMode number", set("speakMode", 1)},
        {"speakStyle unknown", set("speakStyle", QStringLiteral("intro"))},
        {"parentID number", set("parentID", 7)},
        {"topic object", set("topic", QJsonObject())},
        {"totalScore string", set("totalScore", QStringLiteral("90"))},
        {"source incomplete", set("source", QJsonObject{{QStringLiteral("title"), QStringLiteral("t")}})},
        {"source string", set("source", QStringLiteral("https://a.cn"))},
        {"asrModel bool", set("asrModel", false)},
        {"promptHash number", set("promptHash", 1)},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const Case &c : cases) {
        // Starting from a new object each time keeps the edits from adding up, which would hide a
        // case that is wrongly accepted.
        QJsonObject o = validObject();
        c.edit(o);
        EXPECT_THROW(RecordMeta::fromJson(o), DecodeError) << c.what;
    }

    // Covers the byte level: empty or cut-off input, valid JSON that is not an object, bytes that
    // are not UTF-8, and an object without most mandatory members. All end in DecodeError, so
    // callers need to handle just one error type.
    for (const char *bytes : {"", "{", "[]", "null", "\"meta\"", "\xff\xfe{}", "{\"id\":\"x\"}"})
        EXPECT_THROW(RecordMeta::decode(QByteArray(bytes)), DecodeError) << bytes;
}

TEST(RecordMeta, DecodingAcceptsMissingOrNullOptionalsAndUnknownKeys)
{
    // Null optionals read as unset and the unknown member is ignored, so files with additional
    // members can still be opened.
    QJsonObject o = validObject();
    o.insert("topic", QJsonValue::Null);
    o.insert("totalScore", QJsonValue::Null);
    o.insert("source", QJsonValue::Null);
    o.insert("futureField", QJsonArray{1, 2});
    o.insert("schemaVersion", 7); // kept as stored, never rejected
    o.insert("date", QStringLiteral("2025-03-05T16:00:00+08:00"));
    const RecordMeta m = RecordMeta::fromJson(o);
    EXPECT_FALSE(m.parentID || m.topic || m.totalScore || m.source || m.retellMode);
    EXPECT_EQ(m.schemaVersion, 7);
    // 16:00 at +08:00 is 08:00 UTC. Dates with an offset are accepted and compare as the same
    // instant.
    EXPECT_EQ(m.date, utc("2025-03-05T08:00:00Z"));
    EXPECT_EQ(m.id, QStringLiteral("x"));
}

TEST(RecordMeta, NonFiniteNumbersFailToEncode)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RecordMeta m(QStringLiteral("x"), ModuleKind::readAloud, utc("2025-03-05T08:00:00Z"));
    // JSON has no notation for infinity or NaN, so encoding must throw instead of writing
    // something that cannot be read back as the same number.
    m.durationSeconds = std::numeric_limits<double>::infinity();
    EXPECT_THROW(m.encode(), EncodeError);
    // Each bad value is replaced or cleared before the next is set, so that a failure can come
    // only from the field under test.
    m.durationSeconds = 1;
    m.subScores.insert(QStringLiteral("准确度"), nan);
    EXPECT_THROW(m.encode(), EncodeError);
    m.subScores.clear();
    m.totalScore = nan;
    EXPECT_THROW(m.encode(), EncodeError);
}

TEST(RecordMeta, TitlesAndComparisonKeys)
{
    // Passing a fixed zone makes the expected dates independent of the zone of the machine that
    // runs the test.
    const QTimeZone shanghai("Asia/Shanghai");
    // An empty key means the record cannot be compared as a diary entry. The two titles are
    // separate because one labels a comparison group and the other a single record.
    struct Case {
        const char *what;
        ModuleKind module;
        std::optional<SpeakMode> mode;
        std::optional<SpeakStyle> style;
        std::optional<QString> topic;
        std::optional<QString> key;
        QString compareTitle;
        QString displayTitle;
    };
    // Only diary records have a key; a missing style or topic leaves its part empty, as in
    // "intro:". The comparison title ignores the module, so the read-aloud row still gets
    // "工作汇报·述职". The display title uses the style alone for reports but mode and style for
    // introductions, and falls back to the plain diary title when an introduction has no style.
    const Case cases[] = {
        {"review",
         ModuleKind::diary,
         SpeakMode::report,
         SpeakStyle::reportReview,
         {},
         QStringLiteral("report:reportReview"),
         QStringLiteral("工作汇报·述职"),
         QStringLiteral("2025-03-05述职")},
        {"work report",
         ModuleKind::diary,
         SpeakMode::report,
         SpeakStyle::reportWork,
         {},
         QStringLiteral("report:reportWork"),
         QStringLiteral("工作汇报·工作汇报"),
         QStringLiteral("2025-03-05工作汇报")},
        {"interview",
         ModuleKind::diary,
         SpeakMode::intro,
         SpeakStyle::introInterview,
         {},
         QStringLiteral("intro:introInterview"),
         QStringLiteral("自我介绍·面试"),
         QStringLiteral("2025-03-05自我介绍·面试")},
        {"intro without style",
         ModuleKind::diary,
         SpeakMode::intro,
         {},
         {},
         QStringLiteral("intro:"),
         QStringLiteral("自我介绍·"),
         QStringLiteral("2025-03-05日记")},
        {"topic",
         ModuleKind::diary,
         SpeakMode::topic,
         {},
         QStringLiteral("旅行"),
         QStringLiteral("topic:旅行"),
         QStringLiteral("命题：旅行"),
         QStringLiteral("命题：旅行")},
        {"topic without topic",
         ModuleKind::diary,
         SpeakMode::topic,
         {},
         {},
         QStringLiteral("topic:"),
         QStringLiteral("命题："),
         QStringLiteral("命题：")},
        {"no mode",
         ModuleKind::diary,
         {},
         {},
         {},
         QStringLiteral("diary"),
         QStringLiteral("口述日记"),
         QStringLiteral("2025-03-05日记")},
        {"diary mode",
         ModuleKind::diary,
         SpeakMode::diary,
         {},
         {},
         QStringLiteral("diary"),
         QStringLiteral("口述日记"),
         QStringLiteral("2025-03-05日记")},
        {"read aloud without source",
         ModuleKind::readAloud,
         SpeakMode::report,
         SpeakStyle::reportReview,
         {},
         std::nullopt,
         QStringLiteral("工作汇报·述职"),
         QStringLiteral("每日朗诵")},
        {"retell without source",
         ModuleKind::retell,
         {},
         {},
         {},
         std::nullopt,
         QStringLiteral("口述日记"),
         QStringLiteral("复述练习")},
    };
    for (const Case &c : cases) {
        // 5 March 2025, 01:30 in Shanghai is still 4 March in UTC.
        RecordMeta m(QStringLiteral("x"), c.module, utc("2025-03-04T17:30:00Z"));
        m.speakMode = c.mode;
        m.speakStyle = c.style;
        m.topic = c.topic;
        EXPECT_EQ(m.diaryCompareKey(), c.key) << c.what;
        EXPECT_EQ(m.compareTitle(), c.compareTitle) << c.what;
        EXPECT_EQ(m.displayTitle(shanghai), c.displayTitle) << c.what;
    }

    RecordMeta diary(QStringLiteral("x"), ModuleKind::diary, utc("2025-03-04T17:30:00Z"));
    // The same instant shown in UTC falls on the day before, since 17:30 plus 8 hours crosses
    // midnight only in Shanghai.
    EXPECT_EQ(diary.displayTitle(QTimeZone::utc()), QStringLiteral("2025-03-04日记"));

    RecordMeta readAloud(QStringLiteral("x"), ModuleKind::readAloud, utc("2025-03-04T17:30:00Z"));
    // A source with an empty title is still used, giving an empty display title. The fixed text
    // "每日朗诵" applies only when there is no source at all.
    readAloud.source = NewsSource(QString(), QStringLiteral("https://a.cn"), QStringLiteral("正文"));
    EXPECT_EQ(readAloud.displayTitle(shanghai), QString());
}

TEST(RecordEntry, IdentityAndAudioFile)
{
    const RecordMeta m(QStringLiteral("2025-03-05T16-00-00_readAloud"), ModuleKind::readAloud,
                       utc("2025-03-05T08:00:00Z"));
    // The entry takes its id from the metadata and not from the directory name, and it builds the
    // audio path by appending a fixed file name. Two entries with the same metadata in different
    // directories are unequal.
    const RecordEntry e(m, QStringLiteral("/data/records/2025-03-05/2025-03-05T16-00-00_readAloud"));
    EXPECT_EQ(e.id(), m.id);
    EXPECT_EQ(e.audioURL(), e.directory + QStringLiteral("/audio.m4a"));
    EXPECT_NE(e, RecordEntry(m, QStringLiteral("/elsewhere")));
}
