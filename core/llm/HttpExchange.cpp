#include "llm/HttpExchange.h"

#include "llm/LLMError.h"

namespace lark {

namespace {

bool isTransportCode(QNetworkReply::NetworkError code)
{
    // Qt numbers connection and proxy failures below 200; codes from 200 up
    // stand for HTTP statuses or protocol trouble of a received response.
    return code != QNetworkReply::NoError && int(code) < 200;
}

} // namespace

HttpExchange::HttpExchange(QNetworkReply *reply, Bounds bounds, CancelToken *token)
    : m_reply(reply), m_bounds(bounds), m_token(token)
{
    m_clock.start();
    if (!m_reply)
        return;
    m_reply->setReadBufferSize(readBufferBytes);
    // A request with a body starts on the next turn of the event loop, and
    // only then does Qt's network thread learn of the limit; the size is
    // given again right after that start, long before the first byte of
    // the answer can arrive.
    QPointer<QNetworkReply> started(m_reply);
    QMetaObject::invokeMethod(
        m_reply,
        [started] {
            if (started)
                started->setReadBufferSize(readBufferBytes);
        },
        Qt::QueuedConnection);
}

HttpExchange::HttpExchange(QNetworkReply *reply, std::chrono::milliseconds idleTimeout, CancelToken *token)
    : HttpExchange(reply, Bounds{idleTimeout, {}, 0}, token)
{}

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

void HttpExchange::throwIfOutOfTime()
{
    if (m_bounds.whole.count() > 0 && m_clock.elapsed() >= m_bounds.whole.count()) {
        stop();
        throw LLMError::replyTooSlow(m_bounds.whole);
    }
}

QCoro::Task<void> HttpExchange::waitForActivity()
{
    if (m_token && m_token->isCancelled()) {
        stop();
        throw CancelledError();
    }
    // Also between bytes that keep coming: a server that never pauses must
    // not outlast the whole-exchange limit either.
    throwIfOutOfTime();
    if (!m_reply || m_reply->bytesAvailable() > 0 || m_reply->isFinished())
        co_return;
    std::chrono::milliseconds wait = m_bounds.idle;
    bool wholeFirst = false;
    if (m_bounds.whole.count() > 0) {
        const std::chrono::milliseconds left = m_bounds.whole - std::chrono::milliseconds(m_clock.elapsed());
        if (left < wait) {
            wait = left;
            wholeFirst = true;
        }
    }
    const WaitOutcome outcome = co_await CancellableWait(wait, m_token, m_reply);
    switch (outcome) {
    case WaitOutcome::ready: co_return;
    case WaitOutcome::timedOut:
        stop();
        if (wholeFirst)
            throw LLMError::replyTooSlow(m_bounds.whole);
        throw NetworkError(NetworkError::Kind::timedOut);
    case WaitOutcome::cancelled: stop(); throw CancelledError();
    }
}

QByteArray HttpExchange::read(qint64 maxSize)
{
    if (!m_reply)
        return {};
    qint64 want = maxSize < 0 ? m_reply->bytesAvailable() : std::min(maxSize, m_reply->bytesAvailable());
    if (m_bounds.bodyBytes > 0)
        want = std::min(want, m_bounds.bodyBytes + 1 - m_bytesRead);
    if (want <= 0)
        return {};
    QByteArray bytes = m_reply->read(want);
    m_bytesRead += bytes.size();
    if (m_bounds.bodyBytes > 0 && m_bytesRead > m_bounds.bodyBytes) {
        stop();
        throw LLMError::replyTooLarge(m_bounds.bodyBytes);
    }
    return bytes;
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
