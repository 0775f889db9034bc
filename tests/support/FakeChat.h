#pragma once
// A scripted language model for code that talks through LLMChatting: each
// call takes the next scripted outcome (a reply or an error) and records the
// prompt it was given. It provides only the plain operation, so the streaming
// one is the interface's default.
#include "llm/LLMChatting.h"

#include <QList>
#include <deque>
#include <exception>
#include <variant>

namespace lark::test {

class FakeChat : public LLMChatting {
public:
    using Outcome = std::variant<QString, std::exception_ptr>;

    FakeChat() = default;
    explicit FakeChat(QList<QString> replies);

    void push(QString reply) { m_script.emplace_back(std::move(reply)); }
    template <class E>
    void pushError(E error)
    {
        m_script.emplace_back(std::make_exception_ptr(std::move(error)));
    }

    const QList<PromptPair> &prompts() const { return m_prompts; }

protected:
    QCoro::Task<QString> chatPlain(PromptPair prompt) override;

private:
    std::deque<Outcome> m_script;
    QList<PromptPair> m_prompts;
};

} // namespace lark::test
