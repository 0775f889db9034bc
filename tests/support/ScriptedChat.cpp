/*
 * Replays queued outcomes in order for both chat operations. Each call logs its prompt first and
 * then takes one outcome through next(), so a call that ends in an error is still in the log.
 */
#include "support/ScriptedChat.h"

#include <stdexcept>

namespace lark::test {

ScriptedChat::ScriptedChat(const QList<QString> &replies)
{
    for (const QString &r : replies)
        reply(r);
}

ScriptedChat &ScriptedChat::reply(QString text)
{
    m_script.emplace_back(std::move(text));
    return *this;
}

QString ScriptedChat::next()
{
    if (m_script.empty())
        throw std::logic_error("ScriptedChat: more chat calls than scripted outcomes");
    auto outcome = std::move(m_script.front());
    m_script.pop_front();
    // The outcome has already left the queue, so an error is thrown once and the following call
    // gets the next entry.
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    return std::get<QString>(std::move(outcome));
}

QCoro::Task<QString> ScriptedChat::chatPlain(PromptPair prompt)
{
    m_calls.append({std::move(prompt), false});
    co_return next();
}

QCoro::Task<QString> ScriptedChat::chatStreaming(PromptPair prompt, PartialHandler onPartial)
{
    m_calls.append({std::move(prompt), true});
    const QString text = next();
    if (onPartial) {
        // Halves by UTF-16 units: five units report the first two, then all five. A text of one
        // unit or none is reported once.
        if (text.size() > 1)
            onPartial(text.left(text.size() / 2));
        onPartial(text);
    }
    co_return text;
}

} // namespace lark::test
