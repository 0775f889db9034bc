#pragma once
// The error of every model call, with the Chinese text the user sees after the
// caller's own prefix.
#include "util/LarkError.h"

#include <chrono>

namespace lark {

class LLMError : public LarkError {
public:
    enum class Kind { http, localModelMissing, localServer, endpointMissing, badResponse, replyTooLarge, replyTooSlow };

    // A status outside 200–299 (0 when the reply was not an HTTP response),
    // with the body the server sent. The message shows at most
    // httpMessageBodyLimit characters of the body, then "…".
    static constexpr qsizetype httpMessageBodyLimit = 8000;
    static LLMError http(int status, const QString &body);
    // The local model file is not chosen (empty name) or not installed.
    static LLMError localModelMissing(const QString &file);
    // The local model server could not be made ready; the text says why.
    static LLMError localServer(const QString &message);
    static LLMError endpointMissing();
    static LLMError badResponse();
    // The reply body grew past `limitBytes`; the rest was not read.
    static LLMError replyTooLarge(qint64 limitBytes);
    // The reply had not ended when the whole exchange reached `limit`.
    static LLMError replyTooSlow(std::chrono::milliseconds limit);

    Kind kind() const noexcept { return m_kind; }
    // The status of an http error, 0 otherwise.
    int status() const noexcept { return m_status; }
    // The body of an http error, the file of localModelMissing, the message of
    // localServer; empty otherwise.
    const QString &detail() const noexcept { return m_detail; }

    LARK_ERROR_BOILERPLATE(LLMError)

private:
    LLMError(Kind kind, QString message, int status, QString detail)
        : LarkError(std::move(message)), m_kind(kind), m_status(status), m_detail(std::move(detail))
    {}

    Kind m_kind;
    int m_status;
    QString m_detail;
};

} // namespace lark
