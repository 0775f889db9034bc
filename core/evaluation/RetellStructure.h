#pragma once
// The five speaking structures in which example retellings are written, with
// the title shown to the learner and the instruction given to the model.
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class RetellStructure { totalPartTotal, minimal, fourPart, flashback, oneThreeOne };

namespace retellStructure {

// Target range, in Chinese characters, of the one-sentence summary.
inline constexpr int minimalTargetLow = 15;
inline constexpr int minimalTargetHigh = 20;

const QList<RetellStructure> &allCases();
// The case name ("totalPartTotal", "minimal", …).
QString rawValue(RetellStructure structure);
inline QString id(RetellStructure structure)
{
    return rawValue(structure);
}
// Exactly the case names; nothing for any other text ("Minimal" included).
std::optional<RetellStructure> fromRawValue(const QString &raw);
// "总分总", "极简总结", "四段叙事框架", "倒叙表达", "131 表达法".
QString title(RetellStructure structure);
// The instruction placed as {{structure_hint}}.
QString hint(RetellStructure structure);

} // namespace retellStructure

} // namespace lark
