/*
 * Has the model grade a retelling and then corrects the grade by a rule the program can check
 * itself. evaluate() counts the transcript's Chinese characters, renders promptValues() into the
 * template, waits for the decoded grade and passes it through applyLengthRule(), so the length
 * limit does not depend on the model having counted properly.
 */
#include "evaluation/RetellScorer.h"

#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"

#include <algorithm>

namespace lark::RetellScorer {

namespace {
// One more request after an unusable reply.
constexpr int kRetellRetries = 1;
} // namespace

QHash<QString, QString> promptValues(const QString &original, const QString &transcript, const SpeechMetrics &metrics)
{
    return {
        {QStringLiteral("original"), original},
        {QStringLiteral("transcript"), transcript},
        {QStringLiteral("metrics"), metrics.promptDescription()},
        {QStringLiteral("limit"), QString::number(retellMode::briefLimit)},
        {QStringLiteral("count"), QString::number(retellMode::charCount(transcript))},
    };
}

void applyLengthRule(RetellEvaluation &evaluation, RetellMode mode, int transcriptChars)
{
    // The limit itself is allowed: 20 characters pass, 21 bring the cap.
    if (mode != RetellMode::brief || transcriptChars <= retellMode::briefLimit)
        return;
    // The cap only lowers: an expression score of 80 becomes 30, while 25 stays 25.
    evaluation.expression = std::min(evaluation.expression, overLimitExpressionCap);
    // Has to follow the cap, or the total would still reflect the model's higher expression score.
    evaluation.recomputeTotal();
    evaluation.wrongPoints.prepend(
        QStringLiteral("超出字数限制：说了 %1 字，要求不超过 %2 字").arg(transcriptChars).arg(retellMode::briefLimit));
}

QCoro::Task<RetellEvaluation> evaluate(QString original, QString transcript, SpeechMetrics metrics, RetellMode mode,
                                       PromptTemplate tmpl, LLMChatting &llm)
{
    const int count = retellMode::charCount(transcript);
    const QHash<QString, QString> values = promptValues(original, transcript, metrics);
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    LLMChatting *model = &llm;
    const PartialHandler noPartial;
    RetellEvaluation evaluation = co_await LLMJSON::chat<RetellEvaluation>(prompt, model, kRetellRetries, noPartial);
    applyLengthRule(evaluation, mode, count);
    co_return evaluation;
}

} // namespace lark::RetellScorer
