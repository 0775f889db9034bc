#pragma once
// A language model that plays a script: each chat call takes the next
// scripted outcome, a reply or an error, and records the prompt and whether
// the streaming operation was used. A streamed reply is reported to the
// callback in two steps (its first half, then the whole), as a real stream
// reports growing text. A call beyond the script fails the test loudly.
#include "llm/LLMChatting.h"

#include <QList>
#include <deque>
#include <exception>
#include <variant>

namespace lark::test {

class ScriptedChat : public LLMChatting {
public:
    struct Call {
        PromptPair prompt;
        bool streaming = false;
    };

    ScriptedChat() = default;
    explicit ScriptedChat(const QList<QString> &replies);

    ScriptedChat &reply(QString text);
    template <class E>
    ScriptedChat &fail(E error)
    {
        m_script.emplace_back(std::make_exception_ptr(std::move(error)));
        return *this;
    }

    const QList<Call> &calls() const { return m_calls; }
    qsizetype callCount() const { return m_calls.size(); }
    // Outcomes not yet used.
    qsizetype remaining() const { return qsizetype(m_script.size()); }

protected:
    QCoro::Task<QString> chatPlain(PromptPair prompt) override;
    QCoro::Task<QString> chatStreaming(PromptPair prompt, PartialHandler onPartial) override;

private:
    QString next();

    std::deque<std::variant<QString, std::exception_ptr>> m_script;
    QList<Call> m_calls;
};

} // namespace lark::test
