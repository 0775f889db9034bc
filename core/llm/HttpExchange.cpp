#include "llm/HttpExchange.h"

namespace lark {

namespace {

bool isTransportCode(QNetworkReply::NetworkError code)
{
    // Qt numbers connection and proxy failures below 200; codes from 200 up
    // stand for HTTP statuses or protocol trouble of a received response.
    return code != QNetworkReply::NoError && int(code) < 200;
}

} // namespace

HttpExchange::HttpExchange(QNetworkReply *reply, std::chrono::milliseconds idleTimeout, CancelToken *token)
    : m_reply(reply), m_idleTimeout(idleTimeout), m_token(token)
{
}

HttpExchange::~HttpExchange()
{
    if (m_reply) {
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

bool HttpExchange::atEnd() const
{
    return !m_reply || (m_reply->isFinished() && m_reply->bytesAvailable() == 0);
}

QCoro::Task<void> HttpExchange::waitForActivity()
{
    if (m_token && m_token->isCancelled()) {
        stop();
        throw CancelledError();
    }
    if (!m_reply || m_reply->bytesAvailable() > 0 || m_reply->isFinished())
        co_return;
    const WaitOutcome outcome = co_await CancellableWait(m_idleTimeout, m_token, m_reply);
    switch (outcome) {
    case WaitOutcome::ready:
        co_return;
    case WaitOutcome::timedOut:
        stop();
        throw NetworkError(NetworkError::Kind::timedOut);
    case WaitOutcome::cancelled:
        stop();
        throw CancelledError();
    }
}

std::optional<int> HttpExchange::status() const
{
    if (!m_reply)
        return std::nullopt;
    const QVariant v = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

void HttpExchange::throwIfTransportFailed() const
{
    if (!m_reply)
        return;
    const auto code = m_reply->error();
    if (code == QNetworkReply::NoError)
        return;
    const auto httpStatus = status();
    // A response that arrived with an error status is the caller's to
    // report; anything else that went wrong is a transport failure, also in
    // the middle of a successful body.
    if (!isTransportCode(code) && httpStatus && !(*httpStatus >= 200 && *httpStatus <= 299))
        return;
    if (code == QNetworkReply::OperationCanceledError && m_token && m_token->isCancelled())
        throw CancelledError();
    throw NetworkError(NetworkError::kindFor(code, false), m_reply->errorString());
}

void HttpExchange::stop()
{
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

} // namespace lark
