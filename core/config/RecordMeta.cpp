/*
 * Converts an attempt's metadata to JSON bytes and back, builds its titles and its grouping key,
 * and hashes it. Writing goes from encode through toJson to json::serialize, and reading from
 * decode through json::parseObject to fromJson. The two directions must name the same keys, so a
 * new field needs a line in both or it is lost on the way through the file. The key and the titles
 * branch on the mode in much the same way and should be changed together.
 */
#include "config/RecordMeta.h"

#include "util/Dates.h"
#include "util/Json.h"
#include "util/JsonEncode.h"
#include "util/RawValueEnum.h"

namespace lark {

// Uses stored names and not titles, so rewording a title leaves the groups alone. A report in the
// style reportWork gives "report:reportWork", an intro without a style gives "intro:", and a topic
// talk gives "topic:" followed by its topic.
std::optional<QString> RecordMeta::diaryCompareKey() const
{
    if (module != ModuleKind::diary)
        return std::nullopt;
    if (speakMode == SpeakMode::topic)
        return QStringLiteral("topic:") + topic.value_or(QString());
    // Passing this test means speakMode holds a value, so it may be dereferenced below; speakStyle
    // may still be empty and is tested on its own.
    if (speakMode == SpeakMode::intro || speakMode == SpeakMode::report)
        return speakMode::rawValue(*speakMode) + QLatin1Char(':')
             + (speakStyle ? speakStyle::rawValue(*speakStyle) : QString());
    // Reached by the diary mode and also when no mode is stored, because an empty optional equals
    // none of the modes tested above.
    return QStringLiteral("diary");
}

// Follows the branches of diaryCompareKey but does not look at the module, so it is meant for
// attempts that have such a key. Both report styles get the prefix here, which makes "工作汇报·述职" of
// the style reportReview.
QString RecordMeta::compareTitle() const
{
    const QString style = speakStyle ? speakStyle::title(*speakStyle) : QString();
    if (speakMode == SpeakMode::topic)
        return QStringLiteral("命题：") + topic.value_or(QString());
    if (speakMode == SpeakMode::intro)
        return QStringLiteral("自我介绍·") + style;
    if (speakMode == SpeakMode::report)
        return QStringLiteral("工作汇报·") + style;
    return QStringLiteral("口述日记");
}

QString RecordMeta::displayTitle(const QTimeZone &zone) const
{
    // A read-aloud or retell attempt is named after its text, or after its module when no source
    // is stored.
    if (module != ModuleKind::diary)
        return source ? source->title : moduleKind::title(module);
    if (speakMode == SpeakMode::topic)
        return QStringLiteral("命题：") + topic.value_or(QString());
    // Converted to the zone before the day is taken: a take begun at 17:00 UTC belongs to the next
    // day in a zone eight hours ahead.
    const QDate day = date.toTimeZone(zone).date();
    // An invalid date has no components; they count as 0.
    const QString ymd = day.isValid() ? QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day())
                                      : QStringLiteral("0000-00-00");
    // Only the intro gets a prefix, since the titles of the report styles can stand alone. An
    // intro or report without a style falls through to the diary title.
    if ((speakMode == SpeakMode::intro || speakMode == SpeakMode::report) && speakStyle)
        return ymd + (speakMode == SpeakMode::intro ? QStringLiteral("自我介绍·") : QString())
             + speakStyle::title(*speakStyle);
    return ymd + QStringLiteral("日记");
}

QJsonObject RecordMeta::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("module"), moduleKind::toJson(module));
    o.insert(QStringLiteral("date"), dates::toIso(date));
    o.insert(QStringLiteral("language"), language);
    // JSON has no form for NaN or infinity, so each floating-point number is checked before it is
    // inserted.
    o.insert(QStringLiteral("durationSeconds"), json::finiteNumber(durationSeconds, u"durationSeconds"));
    // Written even when there are no scores, as an empty object, because fromJson requires the
    // key.
    QJsonObject scores;
    for (auto it = subScores.cbegin(); it != subScores.cend(); ++it)
        scores.insert(it.key(), json::finiteNumber(it.value(), u"subScores"));
    o.insert(QStringLiteral("subScores"), scores);

    json::putOptional(o, QStringLiteral("parentID"), parentID);
    if (retellMode)
        o.insert(QStringLiteral("retellMode"), retellMode::toJson(*retellMode));
    if (speakMode)
        o.insert(QStringLiteral("speakMode"), speakMode::toJson(*speakMode));
    if (speakStyle)
        o.insert(QStringLiteral("speakStyle"), speakStyle::toJson(*speakStyle));
    json::putOptional(o, QStringLiteral("topic"), topic);
    if (totalScore)
        o.insert(QStringLiteral("totalScore"), json::finiteNumber(*totalScore, u"totalScore"));
    if (source)
        o.insert(QStringLiteral("source"), source->toJson());
    json::putOptional(o, QStringLiteral("asrModel"), asrModel);
    json::putOptional(o, QStringLiteral("scoringEngine"), scoringEngine);
    json::putOptional(o, QStringLiteral("gopModel"), gopModel);
    json::putOptional(o, QStringLiteral("llmModel"), llmModel);
    json::putOptional(o, QStringLiteral("promptHash"), promptHash);
    return o;
}

QByteArray RecordMeta::encode() const
{
    return json::serialize(toJson());
}

RecordMeta RecordMeta::fromJson(const QJsonObject &o)
{
    // RecordMeta has no default constructor, so these three are read first. C++ does not fix the
    // order in which arguments are evaluated, so with several bad keys the one reported may vary.
    RecordMeta m(json::readString(o, u"id"),
                 rawvalue::decodeRequired<ModuleKind>(o, u"module", moduleKind::fromRawValue),
                 json::readDate(o, u"date"));
    // Replaces the default of 1, so the number found in the file is kept when the metadata is
    // written again.
    m.schemaVersion = json::readInt(o, u"schemaVersion");
    m.language = json::readString(o, u"language");
    m.durationSeconds = json::readDouble(o, u"durationSeconds");
    const QJsonObject scores = json::readObject(o, u"subScores");
    for (auto it = scores.constBegin(); it != scores.constEnd(); ++it)
        m.subScores.insert(it.key(), json::toDouble(it.value(), u"subScores"));

    m.parentID = json::readOptionalString(o, u"parentID");
    m.retellMode = rawvalue::decodeOptional<RetellMode>(o, u"retellMode", retellMode::fromRawValue);
    m.speakMode = rawvalue::decodeOptional<SpeakMode>(o, u"speakMode", speakMode::fromRawValue);
    m.speakStyle = rawvalue::decodeOptional<SpeakStyle>(o, u"speakStyle", speakStyle::fromRawValue);
    m.topic = json::readOptionalString(o, u"topic");
    m.totalScore = json::readOptionalDouble(o, u"totalScore");
    if (json::has(o, u"source"))
        m.source = NewsSource::fromJson(o.value(u"source"));
    m.asrModel = json::readOptionalString(o, u"asrModel");
    m.scoringEngine = json::readOptionalString(o, u"scoringEngine");
    m.gopModel = json::readOptionalString(o, u"gopModel");
    m.llmModel = json::readOptionalString(o, u"llmModel");
    m.promptHash = json::readOptionalString(o, u"promptHash");
    return m;
}

RecordMeta RecordMeta::decode(const QByteArray &bytes)
{
    return fromJson(json::parseObject(bytes));
}

namespace {
// The flag keeps an empty optional apart from one holding a default value: no total score feeds
// only false, a score of 0 feeds true and 0.
template <class T>
size_t hashOptional(const std::optional<T> &v, size_t seed)
{
    return v ? qHashMulti(seed, true, *v) : qHashMulti(seed, false);
}
// Takes the enumerator's number, so the enum types need no qHash of their own.
template <class E>
size_t hashOptionalEnum(const std::optional<E> &v, size_t seed)
{
    return v ? qHashMulti(seed, true, static_cast<int>(*v)) : qHashMulti(seed, false);
}
} // namespace

size_t qHash(const RecordMeta &m, size_t seed) noexcept
{
    // Date-times for the same instant compare equal whatever their zones, so the instant is
    // hashed. An invalid date has no defined instant and is given the fixed value -1; sharing it
    // with a real instant would only cause a collision, which a hash may have.
    size_t h = qHashMulti(seed, m.schemaVersion, m.id, static_cast<int>(m.module),
                          m.date.isValid() ? m.date.toMSecsSinceEpoch() : qint64(-1), m.language, m.durationSeconds);
    // Each result seeds the next call, so the position of a field counts as well as its value.
    h = hashOptional(m.parentID, h);
    h = hashOptionalEnum(m.retellMode, h);
    h = hashOptionalEnum(m.speakMode, h);
    h = hashOptionalEnum(m.speakStyle, h);
    h = hashOptional(m.topic, h);
    h = hashOptional(m.totalScore, h);
    // QMap iterates in key order, so equal maps feed the same sequence whatever order they were
    // filled in.
    for (auto it = m.subScores.cbegin(); it != m.subScores.cend(); ++it)
        h = qHashMulti(h, it.key(), it.value());
    h = hashOptional(m.source, h);
    h = hashOptional(m.asrModel, h);
    h = hashOptional(m.scoringEngine, h);
    h = hashOptional(m.gopModel, h);
    h = hashOptional(m.llmModel, h);
    h = hashOptional(m.promptHash, h);
    return h;
}

} // namespace lark
