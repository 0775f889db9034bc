#pragma once
// The one road to a language model: the OpenAI-compatible chat-completions
// protocol over HTTP for one profile, as a plain request with one JSON reply
// or a streamed request whose reply arrives as server-sent events. A local
// profile first obtains the endpoint of the shared local model server and
// hands the server back after every outcome.
//
// The client is a value: it holds the profile, the HTTP session and its
// settings, nothing else. Its coroutines use the client, so it must outlive
// the calls awaited on it.
#include "config/LLMProfile.h"
#include "llm/ChatLimits.h"
#include "llm/LLMChatting.h"
#include "llm/LocalServerAccess.h"
#include "util/CancelToken.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <optional>

namespace lark {

class LLMClient : public LLMChatting {
public:
    // Time-outs and size limits of every request; tests shorten them.
    using Limits = ChatLimits;

    // `localServer` serves local profiles; null means the process-wide one.
    LLMClient(LLMProfile profile, QNetworkAccessManager *session, LocalServerAccess *localServer = nullptr);

    const LLMProfile &profile() const { return m_profile; }

    // The request address: baseURL trimmed, every trailing "/" removed, then
    // "/chat/completions"; nothing when that leaves no usable address.
    static std::optional<QUrl> url(const LLMProfile &profile);

    using LLMChatting::chat;
    // The system and user message with the given limits; timeout in seconds
    // (the idle time-out). The whole exchange may last the limits'
    // exchangeFor(maxTokens).
    QCoro::Task<QString> chat(PromptPair prompt, int maxTokens, double temperature, double timeout);
    // Message objects sent as they are (keys "role" and "content").
    QCoro::Task<QString> chat(QList<QHash<QString, QString>> messages, int maxTokens, double temperature,
                              double timeout);
    // One user message "OK" with 2 tokens at temperature 0; succeeds exactly
    // when a reply comes. A local profile starts the local server. The whole
    // exchange may last the limits' testConnectionExchange.
    QCoro::Task<void> testConnection();

    // Cancelling the token aborts the request in flight with CancelledError.
    void setCancelToken(CancelToken *token) { m_cancel = token; }
    void setLimits(const Limits &limits) { m_limits = limits; }

protected:
    // 2048 tokens, temperature 0.3, 120 s.
    QCoro::Task<QString> chatPlain(PromptPair prompt) override;
    // Streams when the profile says so; otherwise the plain reply is handed
    // to onPartial once.
    QCoro::Task<QString> chatStreaming(PromptPair prompt, PartialHandler onPartial) override;

private:
    // One request of either kind: plain (the messages with their limits) or
    // streamed (the prompt, its pieces handed to onPartial).
    struct Request {
        QJsonArray messages;
        int maxTokens = 0;
        double temperature = 0;
        std::chrono::milliseconds idle{0};
        std::chrono::milliseconds whole{0};
        std::optional<PromptPair> streamed;
        PartialHandler onPartial;
    };
    // Sends the request to the profile's server; for a local profile the
    // local server is acquired first and released after, whatever the outcome.
    QCoro::Task<QString> send(Request request);
    QCoro::Task<QString> sendTo(Request request, LLMProfile profile);
    QCoro::Task<QString> plainRequest(LLMProfile profile, QJsonArray messages, int maxTokens, double temperature,
                                      std::chrono::milliseconds idle, std::chrono::milliseconds whole);
    QCoro::Task<QString> streamChat(PromptPair prompt, LLMProfile profile, PartialHandler onPartial);
    QNetworkRequest makeRequest(const QUrl &url, const QString &apiKey) const;
    LocalServerAccess &localServer() const;

    LLMProfile m_profile;
    QNetworkAccessManager *m_session;
    LocalServerAccess *m_localServer;
    QPointer<CancelToken> m_cancel;
    Limits m_limits;
};

} // namespace lark
