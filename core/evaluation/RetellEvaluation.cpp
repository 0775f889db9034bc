/*
 * Computes the weighted total of a graded retelling and moves the record to and from JSON.
 * Decoding goes from lenient field readers through gap filling to the total, so each score already
 * has a value when the weights are applied. Assigning a score directly leaves the total stale
 * until recomputeTotal() runs.
 */
#include "evaluation/RetellEvaluation.h"

#include "evaluation/LenientFields.h"
#include "util/JsonEncode.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace lark {

double RetellEvaluation::weightedTotal(double coverage, double accuracy, double fluency, double expression)
{
    // The weights add up to 1: scores of 80, 90, 60 and 70 give 28 + 27 + 9 + 14 = 78.
    return 0.35 * coverage + 0.30 * accuracy + 0.15 * fluency + 0.20 * expression;
}

void RetellEvaluation::recomputeTotal()
{
    total = weightedTotal(coverage, accuracy, fluency, expression);
}

QMap<QString, double> RetellEvaluation::subScores() const
{
    // The map is sorted by label, so callers that need a display order must impose their own.
    return {
        {QStringLiteral("覆盖度"), coverage},
        {QStringLiteral("准确度"), accuracy},
        {QStringLiteral("流利度"), fluency},
        {QStringLiteral("表达"), expression},
    };
}

QJsonObject RetellEvaluation::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("coverage"), json::finiteNumber(coverage, u"coverage"));
    o.insert(QStringLiteral("accuracy"), json::finiteNumber(accuracy, u"accuracy"));
    o.insert(QStringLiteral("fluency"), json::finiteNumber(fluency, u"fluency"));
    o.insert(QStringLiteral("expression"), json::finiteNumber(expression, u"expression"));
    o.insert(QStringLiteral("total"), json::finiteNumber(total, u"total"));
    o.insert(QStringLiteral("missed_points"), QJsonArray::fromStringList(missedPoints));
    o.insert(QStringLiteral("wrong_points"), QJsonArray::fromStringList(wrongPoints));
    o.insert(QStringLiteral("suggestion"), suggestion);
    return o;
}

RetellEvaluation RetellEvaluation::fromJson(const QJsonObject &o)
{
    // The order here must match the at() indices below. With coverage 90, accuracy 60 and the
    // other two absent, both become 75 and the total is 31.5 + 18 + 11.25 + 15 = 75.75.
    const QList<double> scores =
        lenient::filledScores({lenient::score(o.value(u"coverage")), lenient::score(o.value(u"accuracy")),
                               lenient::score(o.value(u"fluency")), lenient::score(o.value(u"expression"))},
                              QStringLiteral("缺少 coverage / accuracy / fluency / expression"));
    RetellEvaluation e;
    e.coverage = scores.at(0);
    e.accuracy = scores.at(1);
    e.fluency = scores.at(2);
    e.expression = scores.at(3);
    e.recomputeTotal();
    e.missedPoints = lenient::texts(o.value(u"missed_points"));
    e.wrongPoints = lenient::texts(o.value(u"wrong_points"));
    e.suggestion = lenient::text(o.value(u"suggestion"));
    return e;
}

size_t qHash(const RetellEvaluation &e, size_t seed) noexcept
{
    // Covers the same fields that equality compares, so equal records get equal hashes; a new
    // field belongs in toJson() and fromJson() too.
    return qHashMulti(seed, e.coverage, e.accuracy, e.fluency, e.expression, e.total, e.missedPoints, e.wrongPoints,
                      e.suggestion);
}

} // namespace lark
