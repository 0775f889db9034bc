/*
 * Renders the polish template, sends it in a single chat call and returns the trimmed reply. The
 * texts are taken by value, so they outlast the suspension, while the client is only referenced.
 */
#include "evaluation/TextPolisher.h"

#include "evaluation/PromptRender.h"
#include "util/Text.h"

namespace lark::TextPolisher {

QCoro::Task<QString> polish(QString work, QString transcript, PromptTemplate tmpl, LLMClient &client)
{
    const QHash<QString, QString> values{
        {QStringLiteral("work"), work},
        {QStringLiteral("transcript"), transcript},
    };
    const PromptPair prompt = DefaultPrompts::render(tmpl, values);
    const QList<QHash<QString, QString>> messages{
        {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), prompt.system}},
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt.user}},
    };
    const int tokens = maxTokens;
    const double temp = temperature;
    const double timeout = timeoutSeconds;
    const QString reply = co_await client.chat(messages, tokens, temp, timeout);
    // A reply of nothing but white space comes back as an empty string, not as an error.
    co_return text::trimmed(reply);
}

} // namespace lark::TextPolisher
