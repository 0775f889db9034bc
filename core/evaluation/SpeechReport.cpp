/*
 * Converts a speech report to and from JSON and hashes it. Reading insists only on the logic,
 * directness and vocabulary scores, which are read together because a missing one is filled from
 * the others; filler, density, highlights and focus fall back to defaults. Both directions use the
 * same Keys, so a new field needs a place in toJson(), fromJson() and qHash().
 */
#include "evaluation/SpeechReport.h"

#include "evaluation/LenientFields.h"
#include "util/Json.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace lark {

namespace {

// Highlights as objects; failing that, as texts (each a comment without a
// quote); failing that, none. One incomplete object spoils the object form.
QList<SpeechReport::Highlight> readHighlights(const QJsonValue &v)
{
    if (!v.isArray())
        return {};
    const QJsonArray array = v.toArray();
    try {
        // Declared inside the try, so entries read before a bad one vanish with it: two good
        // objects followed by an incomplete one leave nothing here, and the text form starts from
        // an empty list.
        QList<SpeechReport::Highlight> out;
        for (const QJsonValue &item : array)
            out.append(SpeechReport::Highlight::fromJson(item));
        return out;
    } catch (const LarkError &) {
    }
    QList<SpeechReport::Highlight> out;
    for (const QString &comment : lenient::texts(v))
        out.append({QString(), comment});
    return out;
}

ReportDimension unscoredDimension(const QJsonValue &v)
{
    const std::optional<RawDimension> raw = RawDimension::read(v);
    // A value that cannot be read as a dimension gives 100 and no comment, whereas one that merely
    // lacks a score gets 100 and keeps its comment.
    if (!raw)
        return {100, QString()};
    return {raw->score.value_or(100), raw->comment};
}

} // namespace

QJsonObject SpeechReport::Highlight::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("quote"), quote);
    o.insert(QStringLiteral("comment"), comment);
    return o;
}

SpeechReport::Highlight SpeechReport::Highlight::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"highlights");
    return {json::readString(o, u"quote"), json::readString(o, u"comment")};
}

QList<QPair<QString, SpeechReport::Dimension>> SpeechReport::dimensions() const
{
    // The order is fixed here and differs from the member order of the JSON, which QJsonObject
    // sorts by key.
    return {
        {QStringLiteral("逻辑"), logic},   {QStringLiteral("直接性"), directness}, {QStringLiteral("填充词"), filler},
        {QStringLiteral("密度"), density}, {QStringLiteral("词汇"), vocabulary},
    };
}

QJsonObject SpeechReport::toJson() const
{
    QJsonArray highlightArray;
    for (const Highlight &h : highlights)
        highlightArray.append(h.toJson());
    QJsonObject o;
    o.insert(Keys::logic, logic.toJson());
    o.insert(Keys::directness, directness.toJson());
    o.insert(Keys::filler, filler.toJson());
    o.insert(Keys::density, density.toJson());
    o.insert(Keys::vocabulary, vocabulary.toJson());
    o.insert(Keys::highlights, highlightArray);
    o.insert(Keys::focus, focus);
    return o;
}

SpeechReport SpeechReport::fromJson(const QJsonObject &o)
{
    // The results are picked by position below, so the order of these keys must match at(0), at(1)
    // and at(2).
    const QList<ReportDimension> scored =
        readScoredDimensions(o, {Keys::logic, Keys::directness, Keys::vocabulary},
                             QStringLiteral("缺少 logic / directness / vocabulary 分数"));
    SpeechReport r;
    r.logic = scored.at(0);
    r.directness = scored.at(1);
    r.vocabulary = scored.at(2);
    r.filler = unscoredDimension(o.value(Keys::filler));
    r.density = unscoredDimension(o.value(Keys::density));
    r.highlights = readHighlights(o.value(Keys::highlights));
    r.focus = lenient::text(o.value(Keys::focus));
    return r;
}

size_t qHash(const SpeechReport::Highlight &h, size_t seed) noexcept
{
    return qHashMulti(seed, h.quote, h.comment);
}

size_t qHash(const SpeechReport &r, size_t seed) noexcept
{
    // Covers the same members as the defaulted operator==, so equal reports hash alike.
    return qHashMulti(seed, r.logic, r.directness, r.filler, r.density, r.vocabulary, r.highlights, r.focus);
}

} // namespace lark
