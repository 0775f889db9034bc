/*
 * Builds the errors of a failed model transfer and decides from an error alone whether another
 * attempt makes sense. The fetch loop asks isRetryable first, then waits delay seconds; it keeps
 * the retry count itself, so nothing here holds state.
 */
#include "models/DownloadRetry.h"

#include "util/NetworkError.h"

#include <algorithm>
#include <cmath>

namespace lark {

ModelDownloadError ModelDownloadError::http(int code)
{
    ModelDownloadError e(Kind::http, QStringLiteral("下载失败（HTTP %1）").arg(code));
    e.m_code = code;
    return e;
}

ModelDownloadError ModelDownloadError::extractFailed(const QString &text)
{
    return ModelDownloadError(Kind::extractFailed, QStringLiteral("解压失败：") + text);
}

ModelDownloadError ModelDownloadError::sizeMismatch(qint64 expected, qint64 actual)
{
    ModelDownloadError e(Kind::sizeMismatch,
                         QStringLiteral("文件不完整（应为 %1 字节，实际 %2），请重新下载").arg(expected).arg(actual));
    e.m_expected = expected;
    e.m_actual = actual;
    return e;
}

namespace DownloadRetry {

double delay(int retry)
{
    // Clamp before the power so a large retry number never overflows.
    const int n = std::clamp(retry, 1, 5);
    // Retry 5 gives 32, cut to 30; zero or a negative number waits 2 seconds like retry 1.
    return std::min(std::pow(2.0, n), 30.0);
}

bool isRetryable(const std::exception &error)
{
    if (const auto *d = dynamic_cast<const ModelDownloadError *>(&error)) {
        // A failed unpack or a wrong size is final; among HTTP failures 503 is retried, while 404
        // and the code 0 of a non-HTTP reply are not.
        if (d->kind() != ModelDownloadError::Kind::http)
            return false;
        const int code = d->code();
        return code == 408 || code == 429 || (code >= 500 && code <= 599);
    }
    if (const auto *n = dynamic_cast<const NetworkError *>(&error)) {
        switch (n->kind()) {
        case NetworkError::Kind::timedOut:
        case NetworkError::Kind::networkConnectionLost:
        case NetworkError::Kind::notConnectedToInternet:
        case NetworkError::Kind::cannotConnectToHost:
        case NetworkError::Kind::cannotFindHost:
        case NetworkError::Kind::secureConnectionFailed: return true;
        // Kinds such as invalidURL or serverCertificateUntrusted end the transfer at once.
        default: return false;
        }
    }
    return false;
}

bool isRetryable(const std::exception_ptr &error)
{
    // Rethrowing gives access to the held exception; the pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isRetryable(e);
    } catch (...) {
        return false;
    }
}

QString note(int retry)
{
    return QStringLiteral("网络中断，重试 %1/%2…").arg(retry).arg(maxRetries);
}

} // namespace DownloadRetry
} // namespace lark
