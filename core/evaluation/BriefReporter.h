#pragma once
// Writes the brief report on a one-sentence summary with a language model.
#include "config/PromptTemplate.h"
#include "evaluation/BriefReport.h"
#include "llm/LLMChatting.h"
#include "scoring/LexiconAnalysis.h"
#include "scoring/SpeechMetrics.h"

#include <QCoroTask>
#include <QHash>

namespace lark::BriefReporter {

// The placeholder values: original and material (both the passage), label
// ("原稿"), transcript, metrics, lexicon, limit ("20") and count (Chinese
// characters of the transcript).
QHash<QString, QString> promptValues(const QString &original, const QString &transcript, const SpeechMetrics &metrics,
                                     const LexiconAnalysis &lexicon);

// Analyses the transcript's habit words, renders the template, asks `llm`
// (streaming the reply so far to onPartial when it is set) and returns the
// decoded report as the model scored it; an unusable reply is asked for once
// more with the same kind of call, and the second failure is thrown
// (LLMJSONError). A failed chat call is thrown at once. `llm` must outlive
// the returned task.
QCoro::Task<BriefReport> analyze(QString original, QString transcript, SpeechMetrics metrics, PromptTemplate tmpl,
                                 LLMChatting &llm, PartialHandler onPartial);

} // namespace lark::BriefReporter
