#include "llm/LLMJSON.h"

#include "util/Hash.h"
#include "util/Text.h"

#include <QRegularExpression>
#include <cmath>

namespace lark {

namespace {

constexpr qsizetype kNoJSONPreview = 120;

// The repair step: close a cut-off object where that keeps it valid JSON.
std::optional<QByteArray> repaired(QByteArrayView slice, bool inString, const QByteArray &closers)
{
    QString text = QString::fromUtf8(slice);
    if (inString)
        text.append(u'"');
    // Trailing white space (line breaks included) and commas go; a value
    // cut after its comma is then complete.
    while (!text.isEmpty()) {
        const QChar last = text.back();
        char32_t scalar = last.unicode();
        qsizetype width = 1;
        if (last.isLowSurrogate() && text.size() > 1 && text.at(text.size() - 2).isHighSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(text.size() - 2), last);
            width = 2;
        }
        if (scalar != U',' && !text::isWhitespace(scalar))
            break;
        text.chop(width);
    }
    for (qsizetype i = closers.size() - 1; i >= 0; --i)
        text.append(QLatin1Char(closers.at(i)));
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return bytes;
}

} // namespace

LLMJSONError LLMJSONError::noJSON(const QString &reply)
{
    QString preview;
    qsizetype taken = 0;
    for (const QString &g : text::graphemes(reply)) {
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
    const QByteArray bytes = reply.toUtf8();
    const qsizetype start = bytes.indexOf('{');
    if (start < 0)
        return std::nullopt;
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
        case '"':
            inString = true;
            break;
        case '{':
            closers.append('}');
            break;
        case '[':
            closers.append(']');
            break;
        case '}':
        case ']':
            if (!closers.isEmpty() && closers.back() == c)
                closers.chop(1);
            if (closers.isEmpty())
                return bytes.mid(start, i - start + 1);
            break;
        default:
            break;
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
