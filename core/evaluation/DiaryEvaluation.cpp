/*
 * Turns the scores of a graded talk into one weighted total, and moves the record to and from
 * JSON. Decoding reads the three scores leniently, fills the gaps from the others, and only then
 * computes the total, so a total stored in the JSON has no effect. Code that changes a score
 * afterwards must call recomputeTotal() itself.
 */
#include "evaluation/DiaryEvaluation.h"

#include "evaluation/LenientFields.h"
#include "util/JsonEncode.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace lark {

double DiaryEvaluation::weightedTotal(double coverage, double structure, double expression)
{
    // The weights add up to 1, so the total stays on the scale of the scores: 80, 70 and 90 give
    // 28 + 21 + 31.5 = 80.5.
    return 0.35 * coverage + 0.30 * structure + 0.35 * expression;
}

void DiaryEvaluation::recomputeTotal()
{
    total = weightedTotal(coverage, structure, expression);
}

QMap<QString, double> DiaryEvaluation::subScores() const
{
    // QMap iterates in key order, not in the order written here.
    return {
        {QStringLiteral("覆盖度"), coverage},
        {QStringLiteral("结构"), structure},
        {QStringLiteral("表达"), expression},
    };
}

QJsonObject DiaryEvaluation::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("coverage"), json::finiteNumber(coverage, u"coverage"));
    o.insert(QStringLiteral("structure"), json::finiteNumber(structure, u"structure"));
    o.insert(QStringLiteral("expression"), json::finiteNumber(expression, u"expression"));
    o.insert(QStringLiteral("total"), json::finiteNumber(total, u"total"));
    o.insert(QStringLiteral("highlights"), QJsonArray::fromStringList(highlights));
    o.insert(QStringLiteral("issues"), QJsonArray::fromStringList(issues));
    o.insert(QStringLiteral("suggestion"), suggestion);
    return o;
}

DiaryEvaluation DiaryEvaluation::fromJson(const QJsonObject &o)
{
    // Results come back in argument order, which the at() calls below rely on. With coverage 80,
    // structure absent and expression 90, structure becomes 85.
    const QList<double> scores =
        lenient::filledScores({lenient::score(o.value(u"coverage")), lenient::score(o.value(u"structure")),
                               lenient::score(o.value(u"expression"))},
                              QStringLiteral("缺少 coverage / structure / expression"));
    DiaryEvaluation e;
    e.coverage = scores.at(0);
    e.structure = scores.at(1);
    e.expression = scores.at(2);
    e.recomputeTotal();
    e.highlights = lenient::texts(o.value(u"highlights"));
    e.issues = lenient::texts(o.value(u"issues"));
    e.suggestion = lenient::text(o.value(u"suggestion"));
    return e;
}

size_t qHash(const DiaryEvaluation &e, size_t seed) noexcept
{
    return qHashMulti(seed, e.coverage, e.structure, e.expression, e.total, e.highlights, e.issues, e.suggestion);
}

} // namespace lark
