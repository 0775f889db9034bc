/*
 * Requests an example retelling and checks it before handing it over. generate() fills the
 * template, awaits the model's plain text and passes it to accept(), whose exceptions surface when
 * the task is awaited. The example is labelled with the title of its structure.
 */
#include "evaluation/RetellExampleGenerator.h"

#include "config/RetellMode.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"
#include "util/Text.h"

namespace lark::RetellExampleGenerator {

RetellGuide::Example accept(const QString &reply, RetellStructure structure)
{
    // Trimming comes first, so a reply of blanks alone counts as empty.
    const QString text = lark::text::trimmed(reply);
    if (text.isEmpty())
        throw LLMJSONError::invalid(QStringLiteral("示例为空"));
    // Other structures have no length rule; any text left after trimming is accepted.
    if (structure == RetellStructure::minimal) {
        const int n = retellMode::charCount(text);
        // The message names the limit the learner is shown, although only a
        // text beyond the wider bound is turned away.
        if (n > minimalLongest)
            throw LLMJSONError::invalid(
                QStringLiteral("极简总结超过 %1 字（%2 字），请重试").arg(retellStructure::minimalTargetHigh).arg(n));
        // Both bounds are inclusive: 12 and 25 pass, 11 and 26 are refused.
        if (n < minimalShortest)
            throw LLMJSONError::invalid(QStringLiteral("极简总结太短（%1 字），请重试").arg(n));
    }
    return RetellGuide::Example(retellStructure::title(structure), text);
}

QCoro::Task<RetellGuide::Example> generate(QString passage, RetellStructure structure, LLMChatting &llm)
{
    // The structure goes in twice, as its title and as a hint on how to follow it.
    const QHash<QString, QString> values{
        {QStringLiteral("original"), passage},
        {QStringLiteral("structure"), retellStructure::title(structure)},
        {QStringLiteral("structure_hint"), retellStructure::hint(structure)},
    };
    const PromptPair prompt = DefaultPrompts::render(DefaultPrompts::retellExample(), values);
    const QString reply = co_await llm.chat(prompt);
    co_return accept(reply, structure);
}

} // namespace lark::RetellExampleGenerator
