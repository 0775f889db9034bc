#include "llm/LLMClient.h"

#include "llm/ChatWire.h"
#include "llm/HttpExchange.h"
#include "llm/LLMError.h"
#include "util/Text.h"

#include <QNetworkRequest>
#include <cmath>
#include <exception>

namespace lark {

namespace {

// A streamed reply with an error status is read only this far.
constexpr qsizetype kErrorBodyLimit = 2000;

std::chrono::milliseconds fromSeconds(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<qint64>(std::min(seconds * 1000.0, 1e12)));
}

LLMProfile withEndpoint(LLMProfile profile, const LocalEndpoint &endpoint)
{
    profile.baseURL = endpoint.baseURL;
    profile.apiKey = endpoint.apiKey;
    return profile;
}

} // namespace

LLMClient::LLMClient(LLMProfile profile, QNetworkAccessManager *session, LocalServerAccess *localServer)
    : m_profile(std::move(profile)), m_session(session), m_localServer(localServer)
{
}

std::optional<QUrl> LLMClient::url(const LLMProfile &profile)
{
    QString base = text::trimmed(profile.baseURL);
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return std::nullopt;
    const QUrl url(base + QStringLiteral("/chat/completions"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    if ((url.scheme() == u"http" || url.scheme() == u"https") && url.host().isEmpty())
        return std::nullopt;
    return url;
}

QCoro::Task<QString> LLMClient::chat(PromptPair prompt, int maxTokens, double temperature, double timeout)
{
    co_return co_await chat(chatwire::messages(prompt), maxTokens, temperature, timeout);
}

QCoro::Task<QString> LLMClient::chat(QList<QHash<QString, QString>> messages, int maxTokens, double temperature,
                                     double timeout)
{
    Request request;
    request.messages = chatwire::toJson(messages);
    request.maxTokens = maxTokens;
    request.temperature = temperature;
    request.idle = fromSeconds(timeout);
    QString reply = co_await send(std::move(request));
    co_return reply;
}

QCoro::Task<void> LLMClient::testConnection()
{
    const QList<QHash<QString, QString>> messages{
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("OK")}}};
    co_await chat(messages, 2, 0.0, m_limits.testConnection.count() / 1000.0);
}

QCoro::Task<QString> LLMClient::chatPlain(PromptPair prompt)
{
    co_return co_await chat(std::move(prompt), 2048, 0.3, m_limits.plain.count() / 1000.0);
}

QCoro::Task<QString> LLMClient::chatStreaming(PromptPair prompt, PartialHandler onPartial)
{
    if (!m_profile.stream) {
        const QString whole = co_await chatPlain(std::move(prompt));
        if (onPartial)
            onPartial(whole);
        co_return whole;
    }
    Request request;
    request.streamed = std::move(prompt);
    request.onPartial = std::move(onPartial);
    QString reply = co_await send(std::move(request));
    co_return reply;
}

QCoro::Task<QString> LLMClient::send(Request request)
{
    if (!m_profile.local) {
        LLMProfile profile = m_profile;
        QString reply = co_await sendTo(std::move(request), std::move(profile));
        co_return reply;
    }

    // The local server is held for exactly this request, whatever its outcome.
    LocalServerAccess &server = localServer();
    const LocalEndpoint endpoint = co_await server.acquire(m_profile.model, m_profile.thinking, m_cancel);
    std::exception_ptr failure;
    QString reply;
    try {
        LLMProfile served = withEndpoint(m_profile, endpoint);
        reply = co_await sendTo(std::move(request), std::move(served));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await server.release();
    if (failure)
        std::rethrow_exception(failure);
    co_return reply;
}

QCoro::Task<QString> LLMClient::sendTo(Request request, LLMProfile profile)
{
    QString reply;
    if (request.streamed) {
        PromptPair prompt = std::move(*request.streamed);
        reply = co_await streamChat(std::move(prompt), std::move(profile), std::move(request.onPartial));
    } else {
        reply = co_await plainRequest(std::move(profile), request.messages, request.maxTokens, request.temperature,
                                      request.idle);
    }
    co_return reply;
}

QNetworkRequest LLMClient::makeRequest(const QUrl &url, const QString &apiKey) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ") + (apiKey.isEmpty() ? QByteArrayLiteral("none") : apiKey.toUtf8()));
    // The bearer key must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QCoro::Task<QString> LLMClient::plainRequest(LLMProfile profile, QJsonArray messages, int maxTokens,
                                             double temperature, std::chrono::milliseconds timeout)
{
    const auto address = url(profile);
    if (!address)
        throw LLMError::endpointMissing();
    const QByteArray body = chatwire::requestBody(profile.model, messages, maxTokens, temperature, false);
    HttpExchange exchange(m_session->post(makeRequest(*address, profile.apiKey), body), timeout, m_cancel);

    QByteArray data;
    for (;;) {
        co_await exchange.waitForActivity();
        data += exchange.reply()->readAll();
        if (exchange.atEnd())
            break;
    }
    exchange.throwIfTransportFailed();
    const int status = exchange.status().value_or(0);
    if (!chatwire::isSuccess(status))
        throw LLMError::http(status, chatwire::decodeUtf8(data).value_or(QString()));
    const auto content = chatwire::completionContent(data);
    if (!content)
        throw LLMError::badResponse();
    co_return *content;
}

QCoro::Task<QString> LLMClient::streamChat(PromptPair prompt, LLMProfile profile, PartialHandler onPartial)
{
    const auto address = url(profile);
    if (!address)
        throw LLMError::endpointMissing();
    const QByteArray body =
        chatwire::requestBody(profile.model, chatwire::toJson(chatwire::messages(prompt)), 2048, 0.3, true);
    const auto timeout = m_limits.stream;
    HttpExchange exchange(m_session->post(makeRequest(*address, profile.apiKey), body), timeout, m_cancel);
    QNetworkReply *reply = exchange.reply();

    co_await exchange.waitForActivity();
    if (exchange.atEnd())
        exchange.throwIfTransportFailed();
    const int status = exchange.status().value_or(0);

    if (!chatwire::isSuccess(status)) {
        // At most one byte past the limit is kept: enough to know the body
        // was longer, without reading an endless one.
        QByteArray head;
        for (;;) {
            head += reply->read(kErrorBodyLimit + 1 - head.size());
            if (head.size() > kErrorBodyLimit)
                break;
            if (exchange.atEnd()) {
                exchange.throwIfTransportFailed();
                break;
            }
            co_await exchange.waitForActivity();
        }
        exchange.stop();
        throw LLMError::http(status, chatwire::decodeUtf8(head).value_or(QString()));
    }

    chatwire::StreamParser parser(std::move(onPartial));
    for (;;) {
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty() && !parser.feed(bytes)) {
            exchange.stop();
            break;
        }
        if (exchange.atEnd()) {
            exchange.throwIfTransportFailed();
            break;
        }
        co_await exchange.waitForActivity();
    }
    co_return parser.finish();
}

LocalServerAccess &LLMClient::localServer() const
{
    return m_localServer ? *m_localServer : LocalServerAccess::shared();
}

} // namespace lark
