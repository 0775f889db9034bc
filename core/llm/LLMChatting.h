#pragma once
// The one interface through which graders and writers talk to a language
// model. Callers use the two public chat operations; an implementation
// provides the plain one and may provide its own streaming one.
#include "llm/PromptPair.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace lark {

// Receives the whole reply text produced so far. It may be called off the UI
// thread; callers move the text to the UI themselves.
using PartialHandler = std::function<void(const QString &)>;

class LLMChatting {
public:
    virtual ~LLMChatting() = default;

    // Sends the pair and returns the reply text. Fails with LLMError, a
    // transport error or a cancellation.
    QCoro::Task<QString> chat(PromptPair prompt) { return chatPlain(std::move(prompt)); }
    // As chat(prompt), reporting partial text to onPartial while the reply is
    // produced.
    QCoro::Task<QString> chat(PromptPair prompt, PartialHandler onPartial)
    {
        return chatStreaming(std::move(prompt), std::move(onPartial));
    }

protected:
    virtual QCoro::Task<QString> chatPlain(PromptPair prompt) = 0;
    // Default: the plain reply, handed to onPartial once as a whole; a failure
    // reaches the caller without a call of onPartial.
    virtual QCoro::Task<QString> chatStreaming(PromptPair prompt, PartialHandler onPartial);
};

} // namespace lark
