#include "llm/LLMJSON.h"

#include "util/Hash.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <QRegularExpression>
#include <cmath>

namespace lark {

namespace {

constexpr qsizetype kNoJSONPreview = 120;
// Replies up to this many code units are searched where they arrive: every
// real one is shorter, and a thread hop would cost more than the search.
constexpr qsizetype kInlineReply = 64 * 1024;

// The scalar that ends valid UTF-8 bytes, and how many bytes it takes.
char32_t lastScalar(const QByteArray &bytes, qsizetype &width)
{
    qsizetype start = bytes.size() - 1;
    while (start > 0 && bytes.size() - start < 4 && (static_cast<uchar>(bytes.at(start)) & 0xC0) == 0x80)
        --start;
    width = bytes.size() - start;
    const QList<uint> scalars = QString::fromUtf8(bytes.constData() + start, width).toUcs4();
    return scalars.isEmpty() ? 0 : scalars.front();
}

// The repair step: close a cut-off object where that keeps it valid JSON. It
// works on the bytes, so the object is copied once and parsed once.
std::optional<QByteArray> repaired(QByteArrayView slice, bool inString, const QByteArray &closers)
{
    QByteArray bytes;
    bytes.reserve(slice.size() + 1 + closers.size());
    bytes.append(slice);
    if (inString)
        bytes.append('"');
    // Trailing white space (line breaks included) and commas go; a value
    // cut after its comma is then complete.
    while (!bytes.isEmpty()) {
        qsizetype width = 1;
        const char32_t scalar = lastScalar(bytes, width);
        if (scalar != U',' && !text::isWhitespace(scalar))
            break;
        bytes.chop(width);
    }
    for (qsizetype i = closers.size() - 1; i >= 0; --i)
        bytes.append(closers.at(i));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return bytes;
}

} // namespace

LLMJSON::ReplyObject LLMJSON::findObject(const QString &reply)
{
    const auto bytes = extractObject(reply);
    if (!bytes)
        return {std::nullopt, LLMJSONError::noJSON(reply)};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, LLMJSONError::invalid(error.errorString())};
    if (!doc.isObject())
        return {std::nullopt, LLMJSONError::invalid(QStringLiteral("不是 JSON 对象"))};
    return {doc.object(), std::nullopt};
}

QCoro::Task<LLMJSON::ReplyObject> LLMJSON::objectIn(QString reply)
{
    if (reply.size() <= kInlineReply) {
        ReplyObject here = findObject(reply);
        co_return here;
    }
    QFuture<ReplyObject> searching = QtConcurrent::run(pools::background(), &findObject, std::move(reply));
    ReplyObject found = co_await searching;
    co_return found;
}

LLMJSONError LLMJSONError::noJSON(const QString &reply)
{
    // The preview needs the first characters only: a bounded prefix is cut
    // into characters, never the whole reply (which may be megabytes). No
    // real character is longer than this many code units.
    constexpr qsizetype kUnitsPerCharacter = 32;
    QStringView head = QStringView(reply).left(kNoJSONPreview * kUnitsPerCharacter);
    if (head.size() < reply.size() && !head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    QString preview;
    qsizetype taken = 0;
    for (const QString &g : text::graphemes(head.toString())) {
        if (taken++ == kNoJSONPreview)
            break;
        preview += g;
    }
    return LLMJSONError(Kind::noJSON, QStringLiteral("LLM 没有返回 JSON：") + preview, reply);
}

LLMJSONError LLMJSONError::invalid(const QString &message)
{
    return LLMJSONError(Kind::invalid, QStringLiteral("LLM 返回的 JSON 无法解析：") + message, message);
}

LenientDouble LenientDouble::fromJson(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return {std::isfinite(d) ? std::optional<double>(d) : std::nullopt};
    }
    if (!v.isString())
        return {};
    QString s = v.toString();
    const auto strip = [](QChar c) { return c == u' ' || c == u'%' || c == QChar(0x5206); };
    while (!s.isEmpty() && strip(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && strip(s.back()))
        s.chop(1);
    // Decimal syntax only, ASCII digits only.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    if (!decimal.match(s).hasMatch())
        return {};
    bool ok = false;
    const double d = s.toLatin1().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return {};
    return {d};
}

namespace LLMJSON {

std::optional<QByteArray> extractObject(const QString &reply)
{
    // Only the text from the first "{" on is converted.
    const qsizetype first = reply.indexOf(u'{');
    if (first < 0)
        return std::nullopt;
    const QByteArray bytes = QStringView(reply).sliced(first).toUtf8();
    const qsizetype start = 0;
    bool inString = false;
    bool escaped = false;
    QByteArray closers;
    // Every structural character is ASCII, and no byte of a multi-byte UTF-8
    // character is, so the walk can go byte by byte.
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{': closers.append('}'); break;
        case '[': closers.append(']'); break;
        case '}':
        case ']':
            if (!closers.isEmpty() && closers.back() == c)
                closers.chop(1);
            if (closers.isEmpty())
                return bytes.mid(start, i - start + 1);
            break;
        default: break;
        }
    }
    return repaired(QByteArrayView(bytes).sliced(start), inString, closers);
}

QString fingerprint(const PromptTemplate &tmpl)
{
    const QString text = tmpl.system + QChar(0x0001) + tmpl.user;
    return QString::fromLatin1(hash::sha256(text.toUtf8()).left(4).toHex());
}

} // namespace LLMJSON
} // namespace lark
