#pragma once
// Digging one JSON object out of a model's reply (prose around it, code
// fences, an object cut off at the end), the errors graders raise when no
// usable object comes back, scores written as numbers or texts, the generic
// ask–extract–decode loop and the fingerprint that names a prompt template.
#include "config/PromptTemplate.h"
#include "llm/LLMChatting.h"
#include "util/LarkError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <optional>

namespace lark {

class LLMJSONError : public LarkError {
public:
    enum class Kind { noJSON, invalid };

    // The reply holds no JSON object: "LLM 没有返回 JSON：" + its first 120
    // characters.
    static LLMJSONError noJSON(const QString &reply);
    // The object does not decode: "LLM 返回的 JSON 无法解析：" + why.
    static LLMJSONError invalid(const QString &message);

    Kind kind() const noexcept { return m_kind; }
    // The whole reply (noJSON) or the description (invalid).
    const QString &payload() const noexcept { return m_payload; }

    LARK_ERROR_BOILERPLATE(LLMJSONError)

private:
    LLMJSONError(Kind kind, QString message, QString payload)
        : LarkError(std::move(message)), m_kind(kind), m_payload(std::move(payload))
    {}

    Kind m_kind;
    QString m_payload;
};

// A number the model may have written as a number or as a text ("85",
// "85分", "85%", " 85 "). Only finite decimal numbers count: "nan", "inf" and
// hexadecimal forms are absent, so no NaN ever reaches a score or a file.
struct LenientDouble {
    std::optional<double> value;

    // Never fails: anything that is not such a number is an absent value.
    static LenientDouble fromJson(const QJsonValue &v);
};

namespace LLMJSON {

// The UTF-8 bytes of the first JSON object of the reply: from the first "{"
// to its matching "}" (strings and escapes respected, stray closers
// ignored), or, when the reply ends first, the object closed where that is
// safe (inside a string or after a complete value). Nothing when there is no
// "{" or the cut-off object cannot be closed into valid JSON.
std::optional<QByteArray> extractObject(const QString &reply);

// Eight lower-case hexadecimal digits: the first four bytes of SHA-256 of
// system + U+0001 + user, the texts as stored (placeholders unfilled).
QString fingerprint(const PromptTemplate &tmpl);

// Decodes T (which provides `static T fromJson(const QJsonObject &)`) from
// an object. Throws LLMJSONError::invalid with the reason; an LLMJSONError
// thrown by T itself passes unchanged.
template <class T>
T decodeObject(const QJsonObject &object)
{
    try {
        return T::fromJson(object);
    } catch (const LLMJSONError &) {
        throw;
    } catch (const LarkError &e) {
        throw LLMJSONError::invalid(e.message());
    }
}

// Decodes T from extracted bytes, as decodeObject.
template <class T>
T decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw LLMJSONError::invalid(error.errorString());
    if (!doc.isObject())
        throw LLMJSONError::invalid(QStringLiteral("不是 JSON 对象"));
    return decodeObject<T>(doc.object());
}

// The first JSON object of a reply, parsed, or the error that says why
// there is none (noJSON, or invalid with the parser's reason).
struct ReplyObject {
    std::optional<QJsonObject> object;
    std::optional<LLMJSONError> error;
};
ReplyObject findObject(const QString &reply);
// As findObject; a long reply is searched and parsed off the GUI thread, so
// the window stays responsive whatever the model sent.
QCoro::Task<ReplyObject> objectIn(QString reply);

// Asks llm (streaming to onPartial when one is given), extracts and decodes
// T; an unusable reply is asked for again, retries + 1 requests at most, and
// the last attempt's LLMJSONError ends the loop. A failed chat call ends it at
// once with its own error. `llm` must outlive the call.
template <class T>
QCoro::Task<T> chat(PromptPair prompt, LLMChatting *llm, int retries, PartialHandler onPartial = {})
{
    const int attempts = std::max(retries, 0) + 1;
    std::optional<LLMJSONError> last;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QString reply;
        if (onPartial)
            reply = co_await llm->chat(prompt, onPartial);
        else
            reply = co_await llm->chat(prompt);
        QCoro::Task<ReplyObject> finding = objectIn(std::move(reply));
        ReplyObject found = co_await std::move(finding);
        if (!found.object) {
            last = std::move(found.error);
            continue;
        }
        std::optional<T> value;
        try {
            value.emplace(decodeObject<T>(*found.object));
        } catch (const LLMJSONError &e) {
            last = e;
            continue;
        }
        co_return std::move(*value);
    }
    throw *last;
}

} // namespace LLMJSON
} // namespace lark
