#include "content/BankDocument.h"

#include <QJsonParseError>
#include <QString>

namespace lark::bankDocument {

namespace {
QByteArray withoutMark(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (!le && !be)
        return bytes;
    const QByteArray body = bytes.mid(2);
    QString text;
    text.reserve(body.size() / 2);
    for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        text.append(QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    return text.toUtf8();
}
} // namespace

std::optional<QJsonDocument> parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(withoutMark(bytes), &error);
    if (error.error != QJsonParseError::NoError || (!doc.isArray() && !doc.isObject()))
        return std::nullopt;
    return doc;
}

} // namespace lark::bankDocument
