#pragma once
// Writes the speech report of one spoken attempt with a language model and
// replaces the filler and density scores with the on-device figures.
#include "config/PromptTemplate.h"
#include "evaluation/SpeechReport.h"
#include "llm/LLMChatting.h"
#include "scoring/LexiconAnalysis.h"
#include "scoring/SpeechMetrics.h"

#include <QCoroTask>
#include <QHash>

namespace lark::SpeechReporter {

// The placeholder values: label, material, transcript, metrics, lexicon.
QHash<QString, QString> promptValues(const QString &materialLabel, const QString &material, const QString &transcript,
                                     const SpeechMetrics &metrics, const LexiconAnalysis &lexicon);

// 100 − 20 points per filler per 100 Chinese characters, never below 0; 100
// for a transcript without Chinese characters.
double fillerScore(const LexiconAnalysis &lexicon);

// Analyses the transcript's habit words, renders the template, asks `llm`
// (streaming the reply so far to onPartial when it is set) and decodes the
// report; an unusable reply is asked for once more with the same kind of
// call, and the second failure is thrown (LLMJSONError). A failed chat call
// is thrown at once. `llm` must outlive the returned task.
QCoro::Task<SpeechReport> analyze(QString materialLabel, QString material, QString transcript, SpeechMetrics metrics,
                                  PromptTemplate tmpl, LLMChatting &llm, PartialHandler onPartial);

} // namespace lark::SpeechReporter
