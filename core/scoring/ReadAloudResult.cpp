/*
 * Collects the sub-scores under their Chinese labels; an absent fluency adds no entry rather than
 * a zero.
 */
#include "scoring/ReadAloudResult.h"

namespace lark {

QMap<QString, double> ReadAloudResult::subScores() const
{
    QMap<QString, double> out{
        {QStringLiteral("完整度"), completeness},
        {QStringLiteral("准确度"), accuracy},
    };
    if (fluency)
        out.insert(QStringLiteral("流利度"), *fluency);
    return out;
}

} // namespace lark
