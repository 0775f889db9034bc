#pragma once
// One HTTP request in flight, read as its bytes arrive. Three limits end it:
// the idle time-out (the longest wait for the server's next data), the limit
// on the whole exchange (from the request to the last byte), and the most
// body bytes it reads. The time limits and the caller's cancel token end a
// wait by aborting the reply.
//
// Qt keeps what arrives until it is read; the reply's own buffer is bounded
// here, so a server faster than its reader waits in the network instead of
// in memory.
#include "util/CancelToken.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <chrono>
#include <optional>

namespace lark {

class HttpExchange {
public:
    // What a reply may take; zero means no limit of that kind.
    struct Bounds {
        std::chrono::milliseconds idle{0};
        std::chrono::milliseconds whole{0};
        qint64 bodyBytes = 0;
    };

    // The most bytes Qt holds for the reply before it stops reading from the
    // network.
    static constexpr qint64 readBufferBytes = 256 * 1024;

    HttpExchange(QNetworkReply *reply, Bounds bounds, CancelToken *token);
    HttpExchange(QNetworkReply *reply, std::chrono::milliseconds idleTimeout, CancelToken *token);
    ~HttpExchange();
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    QNetworkReply *reply() const { return m_reply; }
    // Whether every byte of the reply has been read.
    bool atEnd() const;

    // Waits until the reply has unread bytes or has finished. Throws
    // NetworkError (timedOut) when the idle time passes first,
    // LLMError::replyTooSlow when the whole exchange has run out of time and
    // CancelledError when the token is cancelled; all three abort the reply.
    QCoro::Task<void> waitForActivity();

    // The unread bytes, at most `maxSize` of them (all when negative). Past
    // the body limit it aborts the reply and throws LLMError::replyTooLarge;
    // at most one byte past the limit is ever read.
    QByteArray read(qint64 maxSize = -1);

    // The HTTP status, or nothing when the reply is not an HTTP response.
    std::optional<int> status() const;
    // After the reply finished: throws the transport failure that ended it,
    // if any (no connection, dropped connection, redirect refused, …). An
    // error status with its body is not a transport failure.
    void throwIfTransportFailed() const;

    // Ends the exchange on purpose: the rest of the body is not wanted.
    void stop();

private:
    void throwIfOutOfTime();

    QPointer<QNetworkReply> m_reply;
    Bounds m_bounds;
    QPointer<CancelToken> m_token;
    QElapsedTimer m_clock;
    qint64 m_bytesRead = 0;
};

} // namespace lark
