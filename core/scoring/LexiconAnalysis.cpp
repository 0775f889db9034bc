/*
 * Gives an analysis result its totals, a Chinese summary, JSON in both directions and hashes.
 * Totals are summed from the count maps on demand, so they cannot drift from the entries. Filler
 * and hedge counts are put in order of frequency only when countList() writes them out, while the
 * vague hits keep their list order in the summary, the JSON and the hash. toJson() and fromJson()
 * share their key names and have to change together.
 */
#include "scoring/LexiconAnalysis.h"

#include "util/Json.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <algorithm>

namespace lark {

namespace lexicon {

bool codePointLess(const QString &a, const QString &b)
{
    // QString compares UTF-16 units, which puts characters outside the basic plane, stored as
    // surrogates from D800 up, before U+FF01. Comparing whole code points puts them after it.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString countList(const QMap<QString, qint64> &counts, const QString &separator)
{
    QList<QPair<QString, qint64>> entries;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.append({it.key(), it.value()});
    // Highest count first, then code point order: 那个 3, 啊 1 and 嗯 3 with the separator 、 give
    // 嗯×3、那个×3、啊×1.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return codePointLess(a.first, b.first);
    });
    QStringList parts;
    for (const auto &[word, count] : entries)
        parts.append(word + QStringLiteral("×") + QString::number(count));
    return parts.join(separator);
}

} // namespace lexicon

namespace {

qint64 sum(const QMap<QString, qint64> &counts)
{
    qint64 total = 0;
    for (qint64 v : counts)
        total += v;
    return total;
}

QJsonObject countsToJson(const QMap<QString, qint64> &counts)
{
    QJsonObject o;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QMap<QString, qint64> countsFromJson(const QJsonObject &o, QStringView key)
{
    QMap<QString, qint64> counts;
    const QJsonObject inner = json::readObject(o, key);
    for (auto it = inner.begin(); it != inner.end(); ++it)
        counts.insert(it.key(), json::toInt(it.value(), key));
    return counts;
}

size_t hashCounts(const QMap<QString, qint64> &counts, size_t seed)
{
    // The map iterates in key order, so equal maps give equal hashes however they were filled.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

} // namespace

qint64 LexiconAnalysis::fillerCount() const
{
    return sum(fillers);
}

qint64 LexiconAnalysis::hedgeCount() const
{
    return sum(hedges);
}

// Looks at the three kinds of habit words only; the density plays no part.
bool LexiconAnalysis::isClean() const
{
    return fillerCount() == 0 && hedgeCount() == 0 && vague.isEmpty();
}

// Gives four lines in a fixed order: density, fillers, hedges and vague words. A kind without
// entries still gets its line, ending in 几乎没有, so the reader can tell none from not measured.
QString LexiconAnalysis::promptDescription() const
{
    const QString none = QStringLiteral("：几乎没有");
    QStringList lines;
    lines.append(QStringLiteral("表达密度 %1%").arg(density));
    lines.append(fillers.isEmpty() ? QStringLiteral("填充词") + none
                                   : QStringLiteral("填充词 %1 次：").arg(fillerCount()) + lexicon::countList(fillers));
    lines.append(hedges.isEmpty() ? QStringLiteral("犹豫词") + none
                                  : QStringLiteral("犹豫词 %1 次：").arg(hedgeCount()) + lexicon::countList(hedges));
    if (vague.isEmpty()) {
        lines.append(QStringLiteral("笼统词") + none);
    } else {
        QStringList hits;
        // Written in list order without sorting, as analyze() has already put the hits in order of
        // frequency.
        for (const VagueHit &hit : vague)
            hits.append(hit.word + QStringLiteral("×") + QString::number(hit.count));
        lines.append(QStringLiteral("笼统词：") + hits.join(QStringLiteral("、")));
    }
    return lines.join(u'\n');
}

QJsonObject LexiconAnalysis::toJson() const
{
    QJsonArray hits;
    for (const VagueHit &hit : vague) {
        hits.append(QJsonObject{
            {QStringLiteral("word"), hit.word},
            {QStringLiteral("count"), hit.count},
            {QStringLiteral("alternatives"), QJsonArray::fromStringList(hit.alternatives)},
        });
    }
    return QJsonObject{
        {QStringLiteral("charCount"), charCount},
        {QStringLiteral("fillers"), countsToJson(fillers)},
        {QStringLiteral("hedges"), countsToJson(hedges)},
        {QStringLiteral("vague"), hits},
        {QStringLiteral("density"), density},
    };
}

LexiconAnalysis LexiconAnalysis::fromJson(const QJsonObject &o)
{
    LexiconAnalysis a;
    a.charCount = json::readInt(o, u"charCount");
    a.fillers = countsFromJson(o, u"fillers");
    a.hedges = countsFromJson(o, u"hedges");
    for (const QJsonValue &v : json::readArray(o, u"vague")) {
        const QJsonObject hit = json::toObject(v, u"vague");
        a.vague.append(VagueHit{json::readString(hit, u"word"), json::readInt(hit, u"count"),
                                json::readStringList(hit, u"alternatives")});
    }
    // Read back rather than worked out from the counts, so a loaded result shows the density it
    // was stored with.
    a.density = json::readInt(o, u"density");
    return a;
}

size_t qHash(const LexiconAnalysis::VagueHit &hit, size_t seed) noexcept
{
    return qHashMulti(seed, hit.word, hit.count, hit.alternatives);
}

size_t qHash(const LexiconAnalysis &analysis, size_t seed) noexcept
{
    seed = qHashMulti(seed, analysis.charCount, analysis.density);
    seed = hashCounts(analysis.fillers, seed);
    seed = hashCounts(analysis.hedges, seed);
    // Each hit's hash seeds the next, so the order of the hits counts as well as their content.
    for (const auto &hit : analysis.vague)
        seed = qHash(hit, seed);
    return seed;
}

} // namespace lark
