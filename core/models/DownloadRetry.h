#pragma once
// How model transfers are retried, and the failures specific to downloads.
#include "util/LarkError.h"

#include <exception>

namespace lark {

class ModelDownloadError : public LarkError {
public:
    enum class Kind { http, extractFailed, sizeMismatch };

    static ModelDownloadError http(int code);
    static ModelDownloadError extractFailed(const QString &text);
    static ModelDownloadError sizeMismatch(qint64 expected, qint64 actual);

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    qint64 expected() const { return m_expected; }
    qint64 actual() const { return m_actual; }

    LARK_ERROR_BOILERPLATE(ModelDownloadError)

private:
    ModelDownloadError(Kind kind, QString message) : LarkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
    int m_code = 0;
    qint64 m_expected = 0;
    qint64 m_actual = 0;
};

namespace DownloadRetry {
inline constexpr int maxRetries = 5;
// Seconds to wait before retry n: 2, 4, 8, 16, then 30 at most.
double delay(int retry);
bool isRetryable(const std::exception &error);
bool isRetryable(const std::exception_ptr &error);
// "网络中断，重试 n/5…", shown beside a running download.
QString note(int retry);
} // namespace DownloadRetry

} // namespace lark
