/*
 * Produces a brief report from a passage and a transcript. The transcript's word analysis and the
 * speech metrics become placeholder values, the template is rendered with them, and the resulting
 * prompt goes to the model, whose reply is decoded as a report.
 */
#include "evaluation/BriefReporter.h"

#include "config/RetellMode.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"
#include "scoring/Lexicon.h"

namespace lark::BriefReporter {

namespace {
// Counts repeats, not attempts: with 1 the model is asked at most twice.
constexpr int kBriefRetries = 1;
} // namespace

QHash<QString, QString> promptValues(const QString &original, const QString &transcript, const SpeechMetrics &metrics,
                                     const LexiconAnalysis &lexicon)
{
    // Limit and count are computed here, so a template need not hard-code the limit.
    return {
        {QStringLiteral("original"), original},
        {QStringLiteral("material"), original},
        {QStringLiteral("label"), QStringLiteral("原稿")},
        {QStringLiteral("transcript"), transcript},
        {QStringLiteral("metrics"), metrics.promptDescription()},
        {QStringLiteral("lexicon"), lexicon.promptDescription()},
        {QStringLiteral("limit"), QString::number(retellMode::briefLimit)},
        {QStringLiteral("count"), QString::number(retellMode::charCount(transcript))},
    };
}

// Everything but the model is taken by value, because the coroutine can suspend after the caller's
// own variables are gone.
QCoro::Task<BriefReport> analyze(QString original, QString transcript, SpeechMetrics metrics, PromptTemplate tmpl,
                                 LLMChatting &llm, PartialHandler onPartial)
{
    const LexiconAnalysis lexicon = Lexicon::analyze(transcript);
    const QHash<QString, QString> values = promptValues(original, transcript, metrics, lexicon);
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    LLMChatting *model = &llm;
    co_return co_await LLMJSON::chat<BriefReport>(prompt, model, kBriefRetries, onPartial);
}

} // namespace lark::BriefReporter
