#pragma once
// One HTTP request in flight, read as its bytes arrive. The time-out is the
// longest wait for the server's next data, not a limit on the whole exchange;
// it and the caller's cancel token end a wait by aborting the reply.
#include "util/CancelToken.h"

#include <QNetworkReply>
#include <QPointer>
#include <chrono>
#include <optional>

namespace lark {

class HttpExchange {
public:
    HttpExchange(QNetworkReply *reply, std::chrono::milliseconds idleTimeout, CancelToken *token);
    ~HttpExchange();
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    QNetworkReply *reply() const { return m_reply; }
    // Whether every byte of the reply has been read.
    bool atEnd() const;

    // Waits until the reply has unread bytes or has finished. Throws
    // NetworkError (timedOut) when the idle time passes first and
    // CancelledError when the token is cancelled; both abort the reply.
    QCoro::Task<void> waitForActivity();

    // The HTTP status, or nothing when the reply is not an HTTP response.
    std::optional<int> status() const;
    // After the reply finished: throws the transport failure that ended it,
    // if any (no connection, dropped connection, redirect refused, …). An
    // error status with its body is not a transport failure.
    void throwIfTransportFailed() const;

    // Ends the exchange on purpose: the rest of the body is not wanted.
    void stop();

private:
    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_idleTimeout;
    QPointer<CancelToken> m_token;
};

} // namespace lark
