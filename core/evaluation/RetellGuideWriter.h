#pragma once
// Asks a language model for the guide to a passage and checks that its
// segments really add up to the passage.
#include "config/PromptTemplate.h"
#include "evaluation/RetellGuide.h"
#include "llm/LLMChatting.h"
#include "util/LarkError.h"

#include <QCoroTask>
#include <functional>

namespace lark::RetellGuideWriter {

// Called before each repeat with its number (1 for the first) and the error
// that caused it; the reference is valid until the returned task finishes.
// It must not throw.
using RetryHandler = std::function<QCoro::Task<void>(int repeat, const LarkError &error)>;

// How far the Chinese characters of the segments may be from those of the
// passage: 3 below 99 characters, otherwise a thirty-third of them.
int tolerance(int passageChars);

// Throws LLMJSONError::invalid("分段与原文不一致（原文 P 字，分段共 S 字），请重试")
// when the segments' Chinese characters differ from the passage's by more
// than the tolerance.
void checkCoverage(const RetellGuide &guide, const QString &passage);

// One guide request: renders the template with {{original}}, asks, and asks
// once more after a reply without a usable JSON guide; then checks the
// coverage once. A failed chat call is thrown at once. `llm` must outlive the
// returned task.
QCoro::Task<RetellGuide> generate(QString passage, PromptTemplate tmpl, LLMChatting &llm);

// Repeats the request after a failure up to max(autoRetries, 0) times,
// awaiting onRetry (when set) before each repeat; a cancellation ends it at
// once. After the last failure its error is thrown.
QCoro::Task<RetellGuide> generate(QString passage, PromptTemplate tmpl, LLMChatting &llm, int autoRetries,
                                  RetryHandler onRetry);

} // namespace lark::RetellGuideWriter
