/*
 * Gives a model without its own streaming the streaming call, built on chatPlain.
 */
#include "llm/LLMChatting.h"

namespace lark {

QCoro::Task<QString> LLMChatting::chatStreaming(PromptPair prompt, PartialHandler onPartial)
{
    // A throw here skips the handler.
    QString reply = co_await chatPlain(std::move(prompt));
    if (onPartial)
        onPartial(reply);
    co_return reply;
}

} // namespace lark
