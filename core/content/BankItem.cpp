/*
 * Holds one practice text and converts it to and from its stored JSON. Both ways of building a
 * filled item, the constructor and fromJson, keep a hash they are given and otherwise derive it
 * from the text through contentHash. Optional fields left unset are meant to stay distinct from
 * empty ones, in equality as well as in qHash.
 */
#include "content/BankItem.h"

#include "util/Json.h"
#include "util/LarkError.h"
#include "util/LinkHash.h"

namespace lark {

namespace textAlign {
QString rawValue(TextAlign align)
{
    return align == TextAlign::center ? QStringLiteral("center") : QStringLiteral("left");
}

std::optional<TextAlign> fromRawValue(const QString &raw)
{
    if (raw == u"left")
        return TextAlign::left;
    if (raw == u"center")
        return TextAlign::center;
    return std::nullopt;
}
} // namespace textAlign

BankItem::BankItem(QString id_, QString title_, QString text_, std::optional<QString> hash_,
                   std::optional<QString> audio_, std::optional<QString> pinyin_, std::optional<TextAlign> align_)
    : id(std::move(id_)), title(std::move(title_)), text(std::move(text_)), audio(std::move(audio_)),
      pinyin(std::move(pinyin_)), align(align_)
{
    // Reads the member text, not the parameter text_, which has been moved from by now. A given
    // hash is taken as it is, without comparing it with the text.
    hash = hash_ ? *hash_ : contentHash(text);
}

QString BankItem::contentHash(const QString &text)
{
    return linkHash::contentHash(text);
}

QString BankItem::hashLink(const QString &hash)
{
    return linkHash::link(hash);
}

QJsonObject BankItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("hash"), hash);
    json::putOptional(o, QStringLiteral("audio"), audio);
    json::putOptional(o, QStringLiteral("pinyin"), pinyin);
    // An unset alignment writes no key, so reading the object back leaves it unset instead of
    // turning it into left.
    if (align)
        o.insert(QStringLiteral("align"), textAlign::rawValue(*align));
    return o;
}

BankItem BankItem::fromJson(const QJsonObject &o)
{
    BankItem item;
    item.id = json::readString(o, u"id");
    item.title = json::readString(o, u"title");
    item.text = json::readString(o, u"text");
    const auto hash = json::readOptionalString(o, u"hash");
    item.hash = hash ? *hash : contentHash(item.text);
    item.audio = json::readOptionalString(o, u"audio");
    item.pinyin = json::readOptionalString(o, u"pinyin");
    if (const auto raw = json::readOptionalString(o, u"align")) {
        item.align = textAlign::fromRawValue(*raw);
        // An absent key is fine, but an unknown word fails the whole item. The import parser is
        // more lenient and ignores such words.
        if (!item.align)
            throw DecodeError(QStringLiteral("数据格式错误：字段“align”应为 left 或 center"));
    }
    return item;
}

size_t qHash(const BankItem &item, size_t seed)
{
    // The has_value flags keep a missing string apart from an empty one, as operator== does.
    // Alignment is shifted by one for the same reason: 0 is unset, 1 left, 2 center.
    return qHashMulti(seed, item.id, item.title, item.text, item.hash, item.audio.has_value(),
                      item.audio.value_or(QString()), item.pinyin.has_value(), item.pinyin.value_or(QString()),
                      item.align ? int(*item.align) + 1 : 0);
}

} // namespace lark
