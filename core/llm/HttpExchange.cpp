#include "llm/HttpExchange.h"

#include <QTimer>
#include <coroutine>

namespace lark {

namespace {

// Resumes the awaiting coroutine on the first of: unread bytes, the end of
// the reply, the idle timer, the token's cancellation. Everything it connects
// is owned by one guard object that is torn down before resuming, so no
// later signal reaches an awaiter that no longer exists.
class ActivityAwaiter {
public:
    enum class Outcome { ready, timedOut, cancelled };

    ActivityAwaiter(QNetworkReply *reply, std::chrono::milliseconds timeout, CancelToken *token)
        : m_reply(reply), m_timeout(timeout), m_token(token)
    {
    }
    // Moved only before it is awaited, while it holds no connections.
    ActivityAwaiter(ActivityAwaiter &&other) noexcept
        : m_reply(other.m_reply), m_timeout(other.m_timeout), m_token(other.m_token)
    {
    }
    ActivityAwaiter &operator=(ActivityAwaiter &&) = delete;
    ~ActivityAwaiter() { disarm(); }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_guard = new QObject();
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_guard, [this] { fire(Outcome::ready); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_guard, [this] { fire(Outcome::ready); });
        if (m_token)
            QObject::connect(m_token, &CancelToken::cancelled, m_guard, [this] { fire(Outcome::cancelled); });
        auto *timer = new QTimer(m_guard);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_guard, [this] { fire(Outcome::timedOut); });
        timer->start(m_timeout);
    }

    Outcome await_resume() const noexcept { return m_outcome; }

private:
    void fire(Outcome outcome)
    {
        if (!m_guard)
            return;
        m_outcome = outcome;
        disarm();
        m_handle.resume();
    }

    void disarm()
    {
        if (!m_guard)
            return;
        QObject *guard = m_guard;
        m_guard = nullptr;
        if (m_reply)
            QObject::disconnect(m_reply, nullptr, guard, nullptr);
        if (m_token)
            QObject::disconnect(m_token, nullptr, guard, nullptr);
        // Deleting the guard inside one of its own signal handlers is not
        // safe; its timer is stopped with it.
        for (QTimer *timer : guard->findChildren<QTimer *>())
            timer->stop();
        guard->deleteLater();
    }

    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_timeout;
    QPointer<CancelToken> m_token;
    QObject *m_guard = nullptr;
    std::coroutine_handle<> m_handle;
    Outcome m_outcome = Outcome::ready;
};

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
    const auto outcome = co_await ActivityAwaiter(m_reply, m_idleTimeout, m_token);
    switch (outcome) {
    case ActivityAwaiter::Outcome::ready:
        co_return;
    case ActivityAwaiter::Outcome::timedOut:
        stop();
        throw NetworkError(NetworkError::Kind::timedOut);
    case ActivityAwaiter::Outcome::cancelled:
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
