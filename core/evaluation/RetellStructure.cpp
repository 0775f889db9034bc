/*
 * Maps each speaking structure to its stored name, its title and its instruction for the model.
 * The switches translate from enum to text, and fromRawValue() goes the other way by searching
 * allCases() with rawValue(), so the list and the switches have to grow together.
 */
#include "evaluation/RetellStructure.h"

#include "util/RawValueEnum.h"

namespace lark::retellStructure {

const QList<RetellStructure> &allCases()
{
    // Built once on the first call and shared afterwards, which is why a reference can be
    // returned. A case left out here could not be found by fromRawValue(), even if rawValue()
    // names it.
    static const QList<RetellStructure> cases{RetellStructure::totalPartTotal, RetellStructure::minimal,
                                              RetellStructure::fourPart, RetellStructure::flashback,
                                              RetellStructure::oneThreeOne};
    return cases;
}

QString rawValue(RetellStructure structure)
{
    // No default label, so compilers that check enum switches can warn when a new case has no
    // name.
    switch (structure) {
    case RetellStructure::totalPartTotal: return QStringLiteral("totalPartTotal");
    case RetellStructure::minimal: return QStringLiteral("minimal");
    case RetellStructure::fourPart: return QStringLiteral("fourPart");
    case RetellStructure::flashback: return QStringLiteral("flashback");
    case RetellStructure::oneThreeOne: return QStringLiteral("oneThreeOne");
    }
    // Reached only by a value outside the enum, for example from a cast; it yields a null string.
    return {};
}

std::optional<RetellStructure> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString title(RetellStructure structure)
{
    switch (structure) {
    case RetellStructure::totalPartTotal: return QStringLiteral("总分总");
    case RetellStructure::minimal: return QStringLiteral("极简总结");
    case RetellStructure::fourPart: return QStringLiteral("四段叙事框架");
    case RetellStructure::flashback: return QStringLiteral("倒叙表达");
    case RetellStructure::oneThreeOne: return QStringLiteral("131 表达法");
    }
    return {};
}

QString hint(RetellStructure structure)
{
    switch (structure) {
    case RetellStructure::totalPartTotal:
        return QStringLiteral("开头一两句话总述主旨；中间分点展开（第一、第二……）；结尾收束一句，呼应开头。");
    case RetellStructure::minimal:
        // The range is put in from the constants, so the sentence reads 15 到 20 and follows them
        // when they change.
        return QStringLiteral("只用一句话概括最核心的信息，字数控制在 ") + QString::number(minimalTargetLow)
             + QStringLiteral(" 到 ") + QString::number(minimalTargetHigh)
             + QStringLiteral(" 个汉字（不含标点）之间，尽量写满；要包含谁、做了什么、关键结果或数字，"
                              "不能只是一个短语或标题，也不展开细节。");
    case RetellStructure::fourPart:
        return QStringLiteral("四段叙事：背景（发生在什么情况下）→ 事件（发生了什么）→ 影响或结果（带来什么变化，"
                              "尽量带关键数字）→ 看法或启示（意味着什么、怎么看）。每段一两句。");
    case RetellStructure::flashback:
        return QStringLiteral("倒叙：先抛出结论或最关键的结果，再回头交代起因和经过，最后回到结果做一句收尾。");
    case RetellStructure::oneThreeOne:
        return QStringLiteral("131 表达法：1 句话亮出核心观点；3 个要点或理由支撑（可用「第一、第二、第三」，"
                              "每点一句，尽量带事实或数字）；1 句话总结收尾，回扣观点。");
    }
    return {};
}

} // namespace lark::retellStructure
