/*
 * Converts a retelling guide, with its segments and examples, to and from JSON. Decoding treats
 * the two lists differently: a bad segment rejects the guide, since the segments are its
 * substance, while a bad example costs only the examples. The helpers at the top raise the errors
 * for a wrong shape or a missing text, naming the list concerned, and the nested fromJson()
 * functions build on them.
 */
#include "evaluation/RetellGuide.h"

#include "config/RetellMode.h"
#include "evaluation/LenientFields.h"
#include "llm/LLMJSON.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace lark {

namespace {

QJsonObject requireObject(const QJsonValue &v, const char *what)
{
    if (!v.isObject())
        throw LLMJSONError::invalid(QStringLiteral("%1 不是对象").arg(QLatin1String(what)));
    return v.toObject();
}

// Only the type is checked, so an empty string passes; RetellGuide::fromJson() drops such entries
// later.
QString requireText(const QJsonObject &o, const char *what)
{
    const QJsonValue v = o.value(u"text");
    if (!v.isString())
        throw LLMJSONError::invalid(QStringLiteral("%1 缺少 text").arg(QLatin1String(what)));
    return v.toString();
}

} // namespace

QJsonObject RetellGuide::Segment::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("role"), role);
    o.insert(QStringLiteral("note"), note);
    o.insert(QStringLiteral("keywords"), QJsonArray::fromStringList(keywords));
    return o;
}

RetellGuide::Segment RetellGuide::Segment::fromJson(const QJsonValue &v)
{
    const QJsonObject o = requireObject(v, "segments 的元素");
    // Text is the one field that can throw here; role, note and keywords fall back to empty.
    return Segment(requireText(o, "segments 的元素"), lenient::text(o.value(u"role")), lenient::text(o.value(u"note")),
                   lenient::texts(o.value(u"keywords")));
}

int RetellGuide::Example::charCount() const
{
    // Counted afresh on each call, so it follows any change of the text.
    return retellMode::charCount(text);
}

QJsonObject RetellGuide::Example::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("style"), style);
    o.insert(QStringLiteral("text"), text);
    return o;
}

RetellGuide::Example RetellGuide::Example::fromJson(const QJsonValue &v)
{
    const QJsonObject o = requireObject(v, "examples 的元素");
    return Example(lenient::text(o.value(u"style")), requireText(o, "examples 的元素"));
}

// Writes whatever the lists hold, without checking them. A guide with no segments can be written,
// but fromJson() refuses to read it back.
QJsonObject RetellGuide::toJson() const
{
    QJsonArray segmentArray;
    for (const Segment &s : segments)
        segmentArray.append(s.toJson());
    QJsonArray exampleArray;
    for (const Example &e : examples)
        exampleArray.append(e.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("outline"), outline);
    o.insert(QStringLiteral("segments"), segmentArray);
    o.insert(QStringLiteral("examples"), exampleArray);
    return o;
}

RetellGuide RetellGuide::fromJson(const QJsonObject &o)
{
    RetellGuide guide;
    guide.outline = lenient::text(o.value(u"outline"));

    const QJsonValue segmentsValue = o.value(u"segments");
    if (!segmentsValue.isArray())
        throw LLMJSONError::invalid(QStringLiteral("缺少 segments 数组"));
    for (const QJsonValue &v : segmentsValue.toArray()) {
        // An element that is no object or lacks a text string throws out of the loop and ends the
        // decoding, unlike one whose text is "", which is merely skipped.
        Segment s = Segment::fromJson(v);
        if (!s.text.isEmpty())
            guide.segments.append(std::move(s));
    }
    // Tested after the dropping, so [{"text": ""}] fails just as [] does.
    if (guide.segments.isEmpty())
        throw LLMJSONError::invalid(QStringLiteral("segments 为空"));

    // Examples are extras: a malformed list costs the examples, not the guide.
    const QJsonValue examplesValue = o.value(u"examples");
    if (examplesValue.isArray()) {
        QList<Example> examples;
        // The inner try keeps an example's error from reaching the caller, who would otherwise
        // lose valid segments too.
        try {
            for (const QJsonValue &v : examplesValue.toArray()) {
                Example e = Example::fromJson(v);
                if (!e.text.isEmpty())
                    examples.append(std::move(e));
            }
        } catch (const LLMJSONError &) {
            // Examples decoded before the bad one go as well, so the list is never a partial one.
            examples.clear();
        }
        // The cut comes after the whole list is decoded: three good examples leave the first two,
        // but a malformed third leaves none. A shorter list is kept whole.
        guide.examples = examples.mid(0, maxExamples);
    }
    return guide;
}

size_t qHash(const RetellGuide::Segment &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.text, s.role, s.note, s.keywords);
}

size_t qHash(const RetellGuide::Example &e, size_t seed) noexcept
{
    return qHashMulti(seed, e.style, e.text);
}

size_t qHash(const RetellGuide &g, size_t seed) noexcept
{
    // Hashing the two lists uses the element overloads above, so each must cover no field that its
    // type's equality ignores.
    return qHashMulti(seed, g.outline, g.segments, g.examples);
}

} // namespace lark
