/*
 * Builds the JSON body of a chat request and reads the answer, whether it comes whole or as a
 * stream of events. For a stream, StreamParser::feed lets LineSplitter cut the bytes into lines
 * and hands them to line(), which gathers the content in m_accumulated. The caller feeds until
 * feed() returns false or the bytes end, then calls finish() for the whole text or an LLMError.
 * Until a data event turns up, lines are also kept in m_raw, in case the server answered without
 * streaming.
 */
#include "llm/ChatWire.h"

#include "llm/LLMError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace lark::chatwire {

namespace {

std::optional<QJsonObject> parseObject(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A text field that may be absent or null; nothing inside the optional means
// "absent", an outer nothing means "wrong type".
std::optional<std::optional<QString>> optionalText(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>();
    if (!v.isString())
        return std::nullopt;
    return std::optional<QString>(v.toString());
}

// Decodes "choices" where every element must decode: `inner` is the
// element's required object ("message") or optional one ("delta"). Returns
// the first element's content (possibly absent), or nothing when the
// document does not decode or the list is empty.
std::optional<std::optional<QString>> firstContent(QByteArrayView bytes, QLatin1StringView inner, bool innerRequired)
{
    const auto object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    const QJsonValue choices = object->value(QLatin1StringView("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray list = choices.toArray();
    if (list.isEmpty())
        return std::nullopt;
    std::optional<QString> first;
    // Only the first element's content is returned, but the loop still visits the others, because
    // one malformed element rejects the whole document.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return std::nullopt;
        const QJsonValue part = list.at(i).toObject().value(inner);
        std::optional<QString> content;
        if (part.isObject()) {
            const auto text = optionalText(part.toObject(), QLatin1StringView("content"));
            if (!text)
                return std::nullopt;
            content = *text;
        } else if (innerRequired || !(part.isUndefined() || part.isNull())) {
            // A delta may be missing or null, which leaves the content absent; a delta of another
            // type, or a message that is not an object, fails the document.
            return std::nullopt;
        }
        if (i == 0)
            first = content;
    }
    return first;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

QList<QHash<QString, QString>> messages(const PromptPair &prompt)
{
    return {
        {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), prompt.system}},
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt.user}},
    };
}

QJsonArray toJson(const QList<QHash<QString, QString>> &messages)
{
    QJsonArray out;
    for (const auto &message : messages) {
        QJsonObject o;
        for (auto it = message.constBegin(); it != message.constEnd(); ++it)
            o.insert(it.key(), it.value());
        out.append(o);
    }
    return out;
}

QByteArray requestBody(const QString &model, const QJsonArray &messages, int maxTokens, double temperature, bool stream)
{
    QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("temperature"), temperature},
    };
    // The key is left out of a plain request instead of being sent as false.
    if (stream)
        body.insert(QStringLiteral("stream"), true);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QString> completionContent(QByteArrayView body)
{
    const auto content = firstContent(body, QLatin1StringView("message"), true);
    // The outer optional tells whether the document decoded, the inner one whether content was
    // present; callers see both failures as nothing. An empty string still counts as content.
    if (!content || !*content)
        return std::nullopt;
    return **content;
}

std::optional<QString> chunkContent(QByteArrayView payload)
{
    const auto content = firstContent(payload, QLatin1StringView("delta"), false);
    if (!content || !*content)
        return std::nullopt;
    return **content;
}

// Checks the bytes first because QString::fromUtf8 does not fail on bad input but puts replacement
// characters in its place. The first byte sets how many bytes follow and, for some values, a
// narrower range for the second one.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c == 0xE0) {
            extra = 2;
            // E0 followed by less than A0 would be an overlong form of a character that fits in
            // two bytes; F0 with less than 90 is the same case for three.
            low = 0xA0;
        } else if (c == 0xED) {
            extra = 2;
            high = 0x9F; // no surrogates
        } else if (c >= 0xE1 && c <= 0xEF) {
            extra = 2;
        } else if (c == 0xF0) {
            extra = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            extra = 3;
        } else if (c == 0xF4) {
            extra = 3;
            // F4 followed by more than 8F would go beyond U+10FFFF, the last code point.
            high = 0x8F;
        } else {
            return std::nullopt;
        }
        // The last byte needed is at i + extra. With E4 at index 4 of 6 bytes, 4 + 2 >= 6 shows
        // that the sequence is cut off.
        if (i + extra >= n)
            return std::nullopt;
        if (p[i + 1] < low || p[i + 1] > high)
            return std::nullopt;
        for (int k = 2; k <= extra; ++k)
            if (!isContinuation(p[i + k]))
                return std::nullopt;
        i += extra + 1;
    }
    return QString::fromUtf8(bytes);
}

// Returns the lines completed by these bytes, without their ends; CR, LF and CR LF each end a
// line. An unfinished rest stays in m_pending for the next call, so a line may be spread over
// several calls.
QList<QByteArray> LineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        // Works across calls too: after "a\r" the next bytes "\nb" start with an LF at position 0
        // and nothing pending, so no empty line is added.
        if (c == '\n' && m_afterCR && i == start && m_pending.isEmpty()) {
            // The LF of a CR LF whose CR ended the previous line.
            m_afterCR = false;
            start = i + 1;
            continue;
        }
        keep(bytes.sliced(start, i - start));
        lines.append(std::move(m_pending));
        // A moved-from QByteArray has no promised content, so it is emptied before the next line
        // is gathered.
        m_pending.clear();
        m_afterCR = c == '\r';
        start = i + 1;
    }
    if (start < n) {
        keep(bytes.sliced(start));
        m_afterCR = false;
    }
    return lines;
}

void LineSplitter::keep(QByteArrayView bytes)
{
    if (m_maxLine < 0) {
        m_pending.append(bytes);
        return;
    }
    // Keeps one byte more than the limit and drops the rest: with a limit of 10, a longer line is
    // stored as 11 bytes. Memory stays bounded, and the receiver can still tell from the size that
    // the line was too long.
    const qsizetype room = m_maxLine + 1 - m_pending.size();
    if (room > 0)
        m_pending.append(bytes.first(std::min(room, bytes.size())));
}

// Hands out a last line that had no line end and leaves the splitter empty for reuse.
std::optional<QByteArray> LineSplitter::finish()
{
    m_afterCR = false;
    if (m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, QByteArray());
}

StreamParser::StreamParser(PartialHandler onPartial) : m_onPartial(std::move(onPartial)), m_lines(maxEventLine) {}

bool StreamParser::feed(QByteArrayView bytes)
{
    // Once [DONE] was seen, later bytes are ignored, including lines from the same call.
    if (m_done)
        return false;
    for (const QByteArray &l : m_lines.feed(bytes)) {
        line(l);
        if (m_done)
            return false;
    }
    return true;
}

void StreamParser::line(const QByteArray &text)
{
    if (!m_sawData && !m_rawOverflow) {
        // The 1 is for the line feed added below. After an overflow the text is dropped for good,
        // since part of a JSON document could not be decoded.
        if (m_raw.size() + text.size() + 1 > maxRaw) {
            m_rawOverflow = true;
            m_raw.clear();
        } else {
            m_raw.append(text);
            // The splitter removed the line ends; a line feed does for any of them, being plain
            // white space between JSON tokens.
            m_raw.append('\n');
        }
    }
    // Blank lines, comments and other event fields carry no content and end here.
    if (!text.startsWith("data:"))
        return;
    QByteArrayView payload = QByteArrayView(text).sliced(5);
    while (!payload.isEmpty() && (payload.front() == ' ' || payload.front() == '\t'))
        payload = payload.sliced(1);
    while (!payload.isEmpty() && (payload.back() == ' ' || payload.back() == '\t'))
        payload.chop(1);
    if (payload == "[DONE]") {
        m_done = true;
        return;
    }
    // Set even when the event turns out to be unusable: from now on the answer counts as a stream,
    // and finish() no longer tries m_raw.
    m_sawData = true;
    // Such a line may have been cut by the splitter, so it is skipped without ending the stream.
    if (text.size() > maxEventLine)
        return;
    const auto content = chunkContent(payload);
    // Events without text, such as one that only names the role, are passed over and do not call
    // the handler.
    if (!content || content->isEmpty())
        return;
    m_accumulated += *content;
    // The handler gets the whole text so far, not the new piece: "Hel" and "lo" arrive as "Hel"
    // and then "Hello".
    if (m_onPartial)
        m_onPartial(m_accumulated);
}

QString StreamParser::finish()
{
    // The body may end without a line end, so the last line is still waiting in the splitter; it
    // may even be the [DONE] that the checks below look at.
    if (!m_done) {
        if (const auto last = m_lines.finish())
            line(*last);
    }
    // Neither data nor [DONE] came, so the body is tried as one plain completion. Its content is
    // reported once to the handler, and here an empty text is accepted.
    if (!m_done && !m_sawData) {
        const auto content = m_rawOverflow ? std::nullopt : completionContent(m_raw);
        if (!content)
            throw LLMError::badResponse();
        if (m_onPartial)
            m_onPartial(*content);
        return *content;
    }
    // A stream that ended without any text is an error, with or without [DONE]. Text from a stream
    // that broke off before [DONE] is returned as it stands.
    if (m_accumulated.isEmpty())
        throw LLMError::badResponse();
    return m_accumulated;
}

} // namespace lark::chatwire
