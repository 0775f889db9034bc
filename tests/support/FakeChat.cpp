/*
 * Plays back queued outcomes in order, one for each chatPlain() call.
 */
#include "support/FakeChat.h"

#include "util/LarkError.h"

namespace lark::test {

FakeChat::FakeChat(QList<QString> replies)
{
    for (QString &r : replies)
        m_script.emplace_back(std::move(r));
}

QCoro::Task<QString> FakeChat::chatPlain(PromptPair prompt)
{
    // Recorded first, so a call that finds the script empty or draws an error still appears in
    // prompts().
    m_prompts.append(prompt);
    if (m_script.empty())
        throw LarkError(QStringLiteral("FakeChat: no scripted reply left"));
    Outcome next = std::move(m_script.front());
    m_script.pop_front();
    if (auto *error = std::get_if<std::exception_ptr>(&next))
        std::rethrow_exception(*error);
    co_return std::get<QString>(std::move(next));
}

} // namespace lark::test
