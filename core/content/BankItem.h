#pragma once
// One practice text of a question bank, and how a passage is laid out.
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace lark {

enum class TextAlign { left, center };

namespace textAlign {
QString rawValue(TextAlign align);
// Nothing for any text other than "left" and "center".
std::optional<TextAlign> fromRawValue(const QString &raw);
} // namespace textAlign

struct BankItem {
    QString id;
    QString title;
    QString text;
    // Content hash of text, or the hash an imported document gave.
    QString hash;
    std::optional<QString> audio;
    std::optional<QString> pinyin;
    std::optional<TextAlign> align;

    BankItem() = default;
    // Without a hash the item takes contentHash(text).
    BankItem(QString id, QString title, QString text, std::optional<QString> hash = std::nullopt,
             std::optional<QString> audio = std::nullopt, std::optional<QString> pinyin = std::nullopt,
             std::optional<TextAlign> align = std::nullopt);

    // First 8 bytes of SHA-256 over the UTF-8 of the blank-trimmed text, as 16
    // lower-case hex digits. It names the text, not the bank: old attempt
    // records find the passage again through it.
    static QString contentHash(const QString &text);
    // "bank:#" + hash.
    static QString hashLink(const QString &hash);

    QJsonObject toJson() const;
    // DecodeError when "id", "title" or "text" is missing or not a string, or
    // "align" is anything but "left" or "center".
    static BankItem fromJson(const QJsonObject &o);

    bool operator==(const BankItem &) const = default;
};

size_t qHash(const BankItem &item, size_t seed = 0);

} // namespace lark
