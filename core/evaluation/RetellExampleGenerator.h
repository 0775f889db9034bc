#pragma once
// Asks a language model for one example retelling of a passage in a chosen
// structure, always with the built-in example template. The reply is plain
// text, not JSON.
#include "evaluation/RetellGuide.h"
#include "evaluation/RetellStructure.h"
#include "llm/LLMChatting.h"

#include <QCoroTask>

namespace lark::RetellExampleGenerator {

// The accepted length of a minimal example in Chinese characters: wider than
// the 15–20 the model is asked for.
inline constexpr int minimalShortest = 12;
inline constexpr int minimalLongest = 25;

// Checks a reply and makes it an example: trimmed, not empty ("示例为空"),
// and for the minimal structure 12 to 25 Chinese characters long. Throws
// LLMJSONError::invalid.
RetellGuide::Example accept(const QString &reply, RetellStructure structure);

// One request, no retry: a failed call and an unacceptable reply are thrown.
// `llm` must outlive the returned task.
QCoro::Task<RetellGuide::Example> generate(QString passage, RetellStructure structure, LLMChatting &llm);

} // namespace lark::RetellExampleGenerator
