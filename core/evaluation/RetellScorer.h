#pragma once
// Grades a retelling with a language model: fills the retell template with
// the passage, the transcript and the local metrics, asks for the JSON grade
// and, in the brief mode, applies the length rule.
#include "config/PromptTemplate.h"
#include "config/RetellMode.h"
#include "evaluation/RetellEvaluation.h"
#include "llm/LLMChatting.h"
#include "scoring/SpeechMetrics.h"

#include <QCoroTask>
#include <QHash>

namespace lark::RetellScorer {

// The highest expression score of a brief retelling that is too long.
inline constexpr double overLimitExpressionCap = 30;

// The placeholder values of every retell template: original, transcript,
// metrics, limit ("20") and count (Chinese characters of the transcript).
QHash<QString, QString> promptValues(const QString &original, const QString &transcript, const SpeechMetrics &metrics);

// Brief mode only, when the transcript has more than 20 Chinese characters:
// caps expression at 30, recomputes the total and puts the over-length notice
// first among the wrong points. Other modes and shorter transcripts leave the
// evaluation as it is.
void applyLengthRule(RetellEvaluation &evaluation, RetellMode mode, int transcriptChars);

// Renders the template once and asks `llm` with it. A reply without a JSON
// object, or one that does not decode, is asked for once more; the second
// failure is thrown (LLMJSONError). A failed chat call is thrown at once.
// `llm` must outlive the returned task.
QCoro::Task<RetellEvaluation> evaluate(QString original, QString transcript, SpeechMetrics metrics, RetellMode mode,
                                       PromptTemplate tmpl, LLMChatting &llm);

} // namespace lark::RetellScorer
