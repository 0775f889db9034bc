/*
 * Reads, writes and hashes the brief report. Reading is strict about the scores, whose failure
 * ends the decoding, and forgiving about the lesson around them. The nested types throw on a bad
 * element, and the list helper and the revision branch catch that and fall back to nothing. Length
 * limits are applied on reading only, so an overlong sample set in code is written but does not
 * come back.
 */
#include "evaluation/BriefReport.h"

#include "config/RetellMode.h"
#include "evaluation/LenientFields.h"
#include "util/Json.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace lark {

namespace {

// Every element read with T::fromJson, or an empty list when the value is not
// an array or any element fails.
template <class T>
QList<T> decodeList(const QJsonValue &v)
{
    if (!v.isArray())
        return {};
    QList<T> out;
    try {
        for (const QJsonValue &item : v.toArray())
            out.append(T::fromJson(item));
    } catch (const LarkError &) {
        // Elements already decoded are discarded too: three entries with a bad second one give an
        // empty list, not two entries. Exceptions of other types pass through.
        return {};
    }
    return out;
}

template <class T>
QJsonArray encodeList(const QList<T> &items)
{
    QJsonArray out;
    for (const T &item : items)
        out.append(item.toJson());
    return out;
}

bool fitsLimit(int chars)
{
    // Both ends are inclusive: 1 and 20 pass, 0 and 21 do not.
    return chars >= 1 && chars <= BriefReport::maxChars;
}

} // namespace

QJsonObject BriefReport::Method::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("how"), how);
    o.insert(QStringLiteral("example"), example);
    return o;
}

BriefReport::Method BriefReport::Method::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"methods");
    return {json::readString(o, u"name"), json::readString(o, u"how"), json::readString(o, u"example")};
}

int BriefReport::Sample::charCount() const
{
    // Uses the counter that also fills the prompt's "count" value, so the model and the decoder
    // measure length alike.
    return retellMode::charCount(text);
}

QJsonObject BriefReport::Sample::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("angle"), angle);
    return o;
}

BriefReport::Sample BriefReport::Sample::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"samples");
    return {json::readString(o, u"text"), json::readString(o, u"angle")};
}

int BriefReport::Revision::charCount() const
{
    return retellMode::charCount(text);
}

QJsonObject BriefReport::Revision::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("why"), why);
    return o;
}

BriefReport::Revision BriefReport::Revision::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"revision");
    return {json::readString(o, u"text"), json::readString(o, u"why")};
}

QList<QPair<QString, BriefReport::Dimension>> BriefReport::dimensions() const
{
    // The pairs hold copies, in the order in which the scores are declared and read.
    return {
        {QStringLiteral("抓核心"), core},
        {QStringLiteral("准确"), accuracy},
        {QStringLiteral("精炼"), concise},
        {QStringLiteral("句式用词"), wording},
    };
}

QJsonObject BriefReport::toJson() const
{
    QJsonObject o;
    o.insert(Keys::core, core.toJson());
    o.insert(Keys::accuracy, accuracy.toJson());
    o.insert(Keys::concise, concise.toJson());
    o.insert(Keys::wording, wording.toJson());
    o.insert(Keys::thinking, QJsonArray::fromStringList(thinking));
    o.insert(Keys::methods, encodeList(methods));
    o.insert(Keys::samples, encodeList(samples));
    // Leaving the key out is enough for a round trip, since the reader takes anything but an
    // object as no revision.
    if (revision)
        o.insert(Keys::revision, revision->toJson());
    o.insert(Keys::focus, focus);
    return o;
}

BriefReport BriefReport::fromJson(const QJsonObject &o)
{
    // The order of these keys fixes the indexes 0 to 3 used below; changing one without the other
    // would put scores in the wrong fields. This runs first, so a reply without usable scores
    // fails before the rest is read.
    const QList<ReportDimension> scored =
        readScoredDimensions(o, {Keys::core, Keys::accuracy, Keys::concise, Keys::wording},
                             QStringLiteral("缺少 core / accuracy / concise / wording 分数"));
    BriefReport r;
    r.core = scored.at(0);
    r.accuracy = scored.at(1);
    r.concise = scored.at(2);
    r.wording = scored.at(3);
    r.thinking = lenient::texts(o.value(Keys::thinking));
    r.methods = decodeList<Method>(o.value(Keys::methods));
    // Length is checked after the whole list has decoded. An overlong sample is therefore dropped
    // alone, while a malformed one has already emptied the list.
    for (Sample &s : decodeList<Sample>(o.value(Keys::samples))) {
        if (fitsLimit(s.charCount()))
            r.samples.append(std::move(s));
    }
    if (o.value(Keys::revision).isObject()) {
        // A revision lacking a key throws here; swallowing the error keeps the rest of the report.
        try {
            Revision revision = Revision::fromJson(o.value(Keys::revision));
            // The count must be taken before the text is moved out.
            if (fitsLimit(revision.charCount()))
                r.revision = std::move(revision);
        } catch (const LarkError &) {
        }
    }
    r.focus = lenient::text(o.value(Keys::focus));
    return r;
}

size_t qHash(const BriefReport::Method &m, size_t seed) noexcept
{
    return qHashMulti(seed, m.name, m.how, m.example);
}

size_t qHash(const BriefReport::Sample &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.text, s.angle);
}

size_t qHash(const BriefReport::Revision &r, size_t seed) noexcept
{
    return qHashMulti(seed, r.text, r.why);
}

size_t qHash(const BriefReport &r, size_t seed) noexcept
{
    // A missing revision contributes 0, so reports that compare equal still hash equally.
    const size_t revisionHash = r.revision ? qHash(*r.revision, seed) : 0;
    return qHashMulti(seed, r.core, r.accuracy, r.concise, r.wording, r.thinking, r.methods, r.samples, revisionHash,
                      r.focus);
}

} // namespace lark
