/*
 * Turns a prompt or a message list into one HTTP exchange and returns the reply text. The calls
 * fill a Request and hand it to send, which settles the endpoint, borrowing the local server if
 * the profile is local; sendTo then picks the plain or the streamed exchange. Both build the
 * address and body, alternate waiting and reading on an HttpExchange, and turn failures into
 * exceptions. Profile, limits and cancel token are members read while a call runs, whereas the
 * endpoint of a local server lives only in that call's copy of the profile.
 */
#include "llm/LLMClient.h"

#include "llm/ChatWire.h"
#include "llm/HttpExchange.h"
#include "llm/LLMError.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QNetworkRequest>
#include <QtConcurrent>
#include <cmath>
#include <exception>

namespace lark {

namespace {

// A streamed reply with an error status is read only this far.
constexpr qsizetype kErrorBodyLimit = 2000;
// The token limit of every streamed request.
constexpr int kStreamTokens = 2048;
// Plain replies up to this size are decoded where they arrive: every real one
// is smaller, and the decoding takes less than waiting for a worker would.
constexpr qsizetype kInlineReplyBytes = 64 * 1024;

// The negated test sends NaN to zero along with negative values. The cap of 1e12 ms keeps the cast
// within qint64 even for infinity; 0.5 gives 500 ms.
std::chrono::milliseconds fromSeconds(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<qint64>(std::min(seconds * 1000.0, 1e12)));
}

// The text of a whole plain reply, or its failure. Decoding a body of up to
// the size limit takes long enough to stall the window, so a large one is
// decoded off the GUI thread.
QString plainReplyText(const QByteArray &data, int status)
{
    // The status comes first because an error body need not be a chat reply. Bytes that are not
    // UTF-8 leave the error with an empty body text.
    if (!chatwire::isSuccess(status))
        throw LLMError::http(status, chatwire::decodeUtf8(data).value_or(QString()));
    auto content = chatwire::completionContent(data);
    if (!content)
        throw LLMError::badResponse();
    return std::move(*content);
}

// Works on its own copy, so the stored profile keeps its address and key; the model name stays the
// profile's.
LLMProfile withEndpoint(LLMProfile profile, const LocalEndpoint &endpoint)
{
    profile.baseURL = endpoint.baseURL;
    profile.apiKey = endpoint.apiKey;
    return profile;
}

} // namespace

// The session and the local server are held as plain pointers and not owned, so both must outlive
// the calls.
LLMClient::LLMClient(LLMProfile profile, QNetworkAccessManager *session, LocalServerAccess *localServer)
    : m_profile(std::move(profile)), m_session(session), m_localServer(localServer)
{}

std::optional<QUrl> LLMClient::url(const LLMProfile &profile)
{
    QString base = text::trimmed(profile.baseURL);
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed input, where the default mode would try to repair it.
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
    // The time for the whole exchange follows from the token limit, not from the caller's timeout,
    // which bounds only the silence between data.
    request.whole = m_limits.exchangeFor(maxTokens);
    QString reply = co_await send(std::move(request));
    co_return reply;
}

QCoro::Task<void> LLMClient::testConnection()
{
    const QList<QHash<QString, QString>> messages{
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("OK")}}};
    Request request;
    request.messages = chatwire::toJson(messages);
    request.maxTokens = 2;
    request.temperature = 0.0;
    request.idle = m_limits.testConnection;
    request.whole = m_limits.testConnectionExchange;
    // The text is dropped, but a successful status without content still throws, so the test
    // covers the reply format too.
    co_await send(std::move(request));
}

QCoro::Task<QString> LLMClient::chatPlain(PromptPair prompt)
{
    // The limit travels as seconds because the overload takes them; fromSeconds turns it back, so
    // 120000 ms passes as 120.0.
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
    // Only these two fields matter for a stream: streamChat sets its own token count, temperature
    // and time limits.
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
    // Acquiring stays outside the try block: if it throws, there is nothing to release.
    const LocalEndpoint endpoint = co_await server.acquire(m_profile.model, m_profile.thinking, m_cancel);
    std::exception_ptr failure;
    QString reply;
    try {
        LLMProfile served = withEndpoint(m_profile, endpoint);
        reply = co_await sendTo(std::move(request), std::move(served));
    } catch (...) {
        // A handler cannot contain co_await, so the exception is kept until the server has been
        // released and is rethrown after that.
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
    // The presence of the prompt decides the kind of request; for a plain one the optional stays
    // empty.
    if (request.streamed) {
        PromptPair prompt = std::move(*request.streamed);
        reply = co_await streamChat(std::move(prompt), std::move(profile), std::move(request.onPartial));
    } else {
        reply = co_await plainRequest(std::move(profile), request.messages, request.maxTokens, request.temperature,
                                      request.idle, request.whole);
    }
    co_return reply;
}

QNetworkRequest LLMClient::makeRequest(const QUrl &url, const QString &apiKey) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An empty key still sends the header, as "Bearer none".
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ")
                             + (apiKey.isEmpty() ? QByteArrayLiteral("none") : apiKey.toUtf8()));
    // The bearer key must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QCoro::Task<QString> LLMClient::plainRequest(LLMProfile profile, QJsonArray messages, int maxTokens, double temperature,
                                             std::chrono::milliseconds idle, std::chrono::milliseconds whole)
{
    const auto address = url(profile);
    if (!address)
        throw LLMError::endpointMissing();
    const QByteArray body = chatwire::requestBody(profile.model, messages, maxTokens, temperature, false);
    // The exchange owns the reply from here: leaving this coroutine by an exception aborts it if
    // unfinished.
    HttpExchange exchange(m_session->post(makeRequest(*address, profile.apiKey), body),
                          HttpExchange::Bounds{idle, whole, m_limits.replyBytes}, m_cancel);

    QByteArray data;
    for (;;) {
        co_await exchange.waitForActivity();
        data += exchange.read();
        // Tested after the read, since a finished reply may still hold unread bytes.
        if (exchange.atEnd())
            break;
    }
    // Must precede the decoding, or a dropped connection would be reported as an unreadable reply.
    // Error statuses pass through and are reported with their body.
    exchange.throwIfTransportFailed();
    // A reply without an HTTP status becomes 0, which is no success and so ends as an http error.
    const int status = exchange.status().value_or(0);
    if (data.size() <= kInlineReplyBytes) {
        QString content = plainReplyText(data, status);
        co_return content;
    }
    // The body is moved into the task, so the worker shares no buffer with this coroutine.
    QFuture<QString> decoding = QtConcurrent::run(pools::background(), plainReplyText, std::move(data), status);
    QString content = co_await decoding;
    co_return content;
}

QCoro::Task<QString> LLMClient::streamChat(PromptPair prompt, LLMProfile profile, PartialHandler onPartial)
{
    const auto address = url(profile);
    if (!address)
        throw LLMError::endpointMissing();
    const QByteArray body =
        chatwire::requestBody(profile.model, chatwire::toJson(chatwire::messages(prompt)), kStreamTokens, 0.3, true);
    const HttpExchange::Bounds bounds{m_limits.stream, m_limits.exchangeFor(kStreamTokens), m_limits.replyBytes};
    HttpExchange exchange(m_session->post(makeRequest(*address, profile.apiKey), body), bounds, m_cancel);

    // The status is read only after the first activity, as it is not known before the response
    // begins.
    co_await exchange.waitForActivity();
    if (exchange.atEnd())
        exchange.throwIfTransportFailed();
    const int status = exchange.status().value_or(0);

    if (!chatwire::isSuccess(status)) {
        // At most one byte past the limit is kept: enough to know the body
        // was longer, without reading an endless one.
        QByteArray head;
        for (;;) {
            // The argument stays at 1 or more, because the loop ends once 2001 bytes are held; a
            // negative one would lift the limit.
            head += exchange.read(kErrorBodyLimit + 1 - head.size());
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

    // Created only for a successful status, so the handler never receives text from an error body.
    chatwire::StreamParser parser(std::move(onPartial));
    for (;;) {
        const QByteArray bytes = exchange.read();
        // After "[DONE]" the transport check is skipped, since the abort itself would leave an
        // error on the reply.
        if (!bytes.isEmpty() && !parser.feed(bytes)) {
            exchange.stop();
            break;
        }
        if (exchange.atEnd()) {
            // A connection lost midway throws here, so the text gathered so far is not returned as
            // a complete reply.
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
