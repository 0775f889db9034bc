#pragma once
// Turns the recognition transcript of a spoken diary into a written text with
// the polish template: recognition errors fixed, fillers removed,
// punctuation and paragraphs added.
#include "config/PromptTemplate.h"
#include "llm/LLMClient.h"

#include <QCoroTask>

namespace lark::TextPolisher {

// The whole text comes back rewritten, so the request may run longer and
// produce more than a grading request.
inline constexpr int maxTokens = 8192;
inline constexpr double temperature = 0.3;
inline constexpr double timeoutSeconds = 300;

// Renders the template with {{work}} and {{transcript}}, sends it once as a
// system and a user message with the limits above and returns the reply
// trimmed of white space at both ends (possibly empty). Failures of the call
// are thrown unchanged; nothing is retried. `client` must outlive the
// returned task.
QCoro::Task<QString> polish(QString work, QString transcript, PromptTemplate tmpl, LLMClient &client);

} // namespace lark::TextPolisher
