#pragma once
// The chat-completions wire format: request bodies, plain replies, and the
// server-sent event stream of a streamed reply. Pure functions and small
// state machines, so that every byte-level rule is testable and fuzzable
// without a network.
#include "llm/LLMChatting.h"
#include "llm/PromptPair.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

namespace lark::chatwire {

// HTTP success: 200 to 299 inclusive.
constexpr bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// {"role": "system", ...} then {"role": "user", ...}.
QList<QHash<QString, QString>> messages(const PromptPair &prompt);
QJsonArray toJson(const QList<QHash<QString, QString>> &messages);

// The request body: "model", "messages", "max_tokens", "temperature", and
// "stream": true for a streamed request.
QByteArray requestBody(const QString &model, const QJsonArray &messages, int maxTokens, double temperature,
                       bool stream);

// The content of the first choice of a plain reply {"choices":[{"message":
// {"content": …}}]}; nothing when the body does not decode (every choice must
// carry a "message" object whose "content", when present and not null, is a
// text), "choices" is empty, or the first content is absent or null.
std::optional<QString> completionContent(QByteArrayView body);

// The delta content of the first choice of one streamed event
// {"choices":[{"delta":{"content": …}}]}; nothing when the event does not
// decode, has no choices, or the first delta or its content is absent/null.
std::optional<QString> chunkContent(QByteArrayView payload);

// The text of well-formed UTF-8, or nothing (a cut multi-byte character,
// overlong forms, surrogates are all malformed).
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// Splits a byte stream into lines at CR, LF or CR LF; a CR LF pair split
// across two feeds is still one break. A line longer than the limit keeps
// only its first limit + 1 bytes (so its reader can tell it was longer): a
// server cannot make one endless line fill the memory.
class LineSplitter {
public:
    static constexpr qsizetype unlimited = -1;
    explicit LineSplitter(qsizetype maxLine = unlimited) : m_maxLine(maxLine) {}

    // The lines completed by these bytes, breaks removed.
    QList<QByteArray> feed(QByteArrayView bytes);
    // The last line when the stream ended without a break after it.
    std::optional<QByteArray> finish();

private:
    void keep(QByteArrayView bytes);

    qsizetype m_maxLine;
    QByteArray m_pending;
    bool m_afterCR = false;
};

// Reads the body of a successful streamed reply. Its memory stays bounded
// whatever the body: an event line longer than maxEventLine cannot be a
// real event and is skipped, and the lines kept for the plain-reply fallback
// stop at maxRaw.
class StreamParser {
public:
    static constexpr qsizetype maxEventLine = 1024 * 1024;
    static constexpr qsizetype maxRaw = 1024 * 1024;

    explicit StreamParser(PartialHandler onPartial);

    // Feeds the next bytes of the body. False once "[DONE]" was read: the
    // rest of the body is not needed.
    bool feed(QByteArrayView bytes);
    // The reply at the end of the body (or after "[DONE]"). A body without
    // events is read as one plain reply (a server that ignored "stream").
    // Throws LLMError::badResponse when no text came.
    QString finish();

private:
    void line(const QByteArray &line);

    PartialHandler m_onPartial;
    LineSplitter m_lines;
    QString m_accumulated;
    // Every line until the first event, for the plain-reply fallback; it is
    // bounded, as a plain reply to a request of 2048 tokens is never that
    // long.
    QByteArray m_raw;
    bool m_rawOverflow = false;
    bool m_sawData = false;
    bool m_done = false;
};

} // namespace lark::chatwire
