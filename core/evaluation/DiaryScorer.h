#pragma once
// Grades a spoken-practice talk with a language model, against the learner's
// written notes (diary, self-introduction, work report) or against a topic.
#include "config/PromptTemplate.h"
#include "evaluation/DiaryEvaluation.h"
#include "llm/LLMChatting.h"
#include "scoring/SpeechMetrics.h"

#include <QCoroTask>

namespace lark::DiaryScorer {

// Both render the template once with {{work}} (or {{topic}}), {{transcript}}
// and {{metrics}}, then ask `llm`. A reply without a JSON object, or one that
// does not decode, is asked for once more; the second failure is thrown
// (LLMJSONError). A failed chat call is thrown at once. `llm` must outlive
// the returned task.
QCoro::Task<DiaryEvaluation> evaluateWork(QString work, QString transcript, SpeechMetrics metrics, PromptTemplate tmpl,
                                          LLMChatting &llm);
QCoro::Task<DiaryEvaluation> evaluateTopic(QString topic, QString transcript, SpeechMetrics metrics,
                                           PromptTemplate tmpl, LLMChatting &llm);

} // namespace lark::DiaryScorer
