/*
 * Has the model write a speech report but takes two of its scores from local analysis. analyze()
 * runs the lexicon over the transcript, puts the findings into the prompt through promptValues(),
 * and after the reply overwrites the filler and density scores from that same analysis, so the
 * prompt and the final figures rest on one count.
 */
#include "evaluation/SpeechReporter.h"

#include "evaluation/PromptRender.h"
#include "llm/LLMJSON.h"
#include "scoring/Lexicon.h"

#include <algorithm>

namespace lark::SpeechReporter {

namespace {
constexpr int kReportRetries = 1;
} // namespace

QHash<QString, QString> promptValues(const QString &materialLabel, const QString &material, const QString &transcript,
                                     const SpeechMetrics &metrics, const LexiconAnalysis &lexicon)
{
    return {
        {QStringLiteral("label"), materialLabel},
        {QStringLiteral("material"), material},
        {QStringLiteral("transcript"), transcript},
        {QStringLiteral("metrics"), metrics.promptDescription()},
        {QStringLiteral("lexicon"), lexicon.promptDescription()},
    };
}

double fillerScore(const LexiconAnalysis &lexicon)
{
    // Guards the division below; without characters there is no rate to compute.
    if (lexicon.charCount <= 0)
        return 100;
    // 3 fillers in 150 characters make 2 per hundred and a score of 60; from 5 per hundred on, the
    // score is 0.
    const double perHundred = double(lexicon.fillerCount()) * 100.0 / double(lexicon.charCount);
    return std::clamp(100.0 - 20.0 * perHundred, 0.0, 100.0);
}

QCoro::Task<SpeechReport> analyze(QString materialLabel, QString material, QString transcript, SpeechMetrics metrics,
                                  PromptTemplate tmpl, LLMChatting &llm, PartialHandler onPartial)
{
    const LexiconAnalysis lexicon = Lexicon::analyze(transcript);
    const QHash<QString, QString> values = promptValues(materialLabel, material, transcript, metrics, lexicon);
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    LLMChatting *model = &llm;
    SpeechReport report = co_await LLMJSON::chat<SpeechReport>(prompt, model, kReportRetries, onPartial);
    // Only the scores are replaced; the model's comments on both dimensions stay.
    report.filler.score = fillerScore(lexicon);
    report.density.score = std::clamp(double(lexicon.density), 0.0, 100.0);
    co_return report;
}

} // namespace lark::SpeechReporter
