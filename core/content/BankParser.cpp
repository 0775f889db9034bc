// The import-document side of BankStore: turning a JSON document written by
// hand, exported from a spreadsheet or produced by another tool into a bank.
#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "content/BankText.h"
#include "scoring/PinyinText.h"
#include "util/Dates.h"
#include "util/Ids.h"
#include "util/Text.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTextBoundaryFinder>
#include <cmath>
#include <unicode/uchar.h>

namespace lark {

// The order within these lists is a priority: the lookups take the first key whose value
// qualifies. Keys may stand in several lists, such as "题目" for a list, a text and a title, so
// moving or adding one can change how existing documents are read.
const QStringList BankStore::nameKeys{u"name"_qs, u"title"_qs, u"collection"_qs, u"名称"_qs, u"标题"_qs};
const QStringList BankStore::listKeys{u"items"_qs, u"questions"_qs, u"passages"_qs, u"articles"_qs, u"data"_qs,
                                      u"list"_qs,  u"contents"_qs,  u"题目"_qs,     u"内容"_qs,     u"题库"_qs};
const QStringList BankStore::descriptionKeys{u"description"_qs, u"简介"_qs, u"说明"_qs};
const QStringList BankStore::textKeys{u"text"_qs,    u"content"_qs,  u"passage"_qs, u"body"_qs,
                                      u"article"_qs, u"question"_qs, u"prompt"_qs,  u"原文"_qs,
                                      u"内容"_qs,    u"正文"_qs,     u"题目"_qs};
const QStringList BankStore::titleKeys{u"title"_qs, u"name"_qs, u"subject"_qs, u"topic"_qs,
                                       u"标题"_qs,  u"名称"_qs, u"题目"_qs};
const QStringList BankStore::audioKeys{u"audio"_qs,    u"audioURL"_qs,     u"audio_url"_qs,
                                       u"audioUrl"_qs, u"sample_audio"_qs, u"sampleAudio"_qs,
                                       u"mp3"_qs,      u"音频"_qs,         u"示范音频"_qs};
const QStringList BankStore::pinyinKeys{u"pinyin"_qs, u"拼音"_qs};
const QStringList BankStore::alignKeys{u"align"_qs, u"alignment"_qs, u"对齐"_qs};

namespace {

constexpr int kTitleLength = 24;
constexpr int kIdentifierLength = 64;
// Identifiers become file names; this keeps "<id>.json" far below NAME_MAX
// however many bytes each character takes.
constexpr int kIdentifierBytes = 200;
// JSON integers are exact up to 2^53.
constexpr double kMaxExactInteger = 9007199254740992.0;

// Cuts at grapheme boundaries, so a surrogate pair or a letter with its combining marks is never
// split. A string with fewer than count graphemes comes back whole.
QString firstGraphemes(const QString &s, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return s.left(end);
}

// Takes the first non-empty line. For "\n\nab" the loop passes two empty lines, with start at 0
// and 1, and returns "ab" from 2. Text made only of line breaks gives an empty title.
QString derivedTitle(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text::isLineBreak(text.at(end).unicode()))
            ++end;
        if (end > start)
            return firstGraphemes(text.mid(start, end - start), kTitleLength);
        start = end + 1;
    }
    return QString();
}

bool isCentre(const QString &raw)
{
    const QString word = text::trimmedSpacesAndTabs(raw).toLower();
    return word == u"center" || word == u"centre" || word == u"居中";
}

// Judges a grapheme by its first scalar, so combining marks after a letter are accepted. That is
// why cleanIdentifier also runs hasPathHazard over every code point. "题库3" passes, while "a b"
// fails on the space.
bool isIdentifierCharacter(const QString &grapheme)
{
    if (grapheme == u"." || grapheme == u"_" || grapheme == u"-")
        return true;
    const auto c = static_cast<UChar32>(text::firstScalar(grapheme));
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A prepended or combining character can carry a separator inside one
// grapheme; none of these may reach a file name.
bool hasPathHazard(const QString &s)
{
    for (const uint c : s.toUcs4()) {
        if (c == u'/' || c == u'\\' || QChar::category(char32_t(c)) == QChar::Other_Control)
            return true;
    }
    return false;
}

// A value of another type is passed over, but an empty string counts as found and ends the search.
std::optional<QString> firstString(const QJsonObject &o, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue v = o.value(key);
        if (v.isString())
            return v.toString();
    }
    return std::nullopt;
}

// A listed key wins even when its array is empty: {"items": [], "x": ["a"]} yields no items. The
// fallback is reached only when no listed key holds an array.
QJsonArray rawItems(const QJsonObject &o)
{
    for (const QString &key : BankStore::listKeys) {
        const QJsonValue v = o.value(key);
        if (v.isArray())
            return v.toArray();
    }
    // No listed key holds an array: take any array member (in key order).
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.value().isArray())
            return it.value().toArray();
    return {};
}

// The first holder of an id keeps it and later ones get a suffix from 2 up. The ids a, a, a-2
// become a, a-2, a-2-2, since the second item has already taken a-2. Ids are compared in NFC, so
// canonically equivalent spellings count as the same.
void makeIdsUnique(QList<BankItem> &items)
{
    QSet<QString> taken;
    QHash<QString, int> nextSuffix;
    taken.reserve(items.size());
    for (BankItem &item : items) {
        const QString base = item.id;
        const QString key = text::nfc(base);
        if (!taken.contains(key)) {
            taken.insert(key);
            continue;
        }
        // The taken set only grows, so a suffix tried once for this base stays
        // taken; resuming from the last one gives the same ids in linear time.
        int n = nextSuffix.value(key, 2);
        QString candidate;
        do {
            // The loop is needed because an earlier item may already carry the suffixed id.
            candidate = base + u'-' + QString::number(n++);
        } while (taken.contains(text::nfc(candidate)));
        nextSuffix.insert(key, n);
        taken.insert(text::nfc(candidate));
        item.id = candidate;
    }
}

} // namespace

// The gate for ids that come from documents and for ids used as file names. Callers that need an
// id to be usable exactly as it stands compare the result with their input, since surrounding
// blanks are trimmed here.
std::optional<QString> BankStore::cleanIdentifier(const QJsonValue &value)
{
    QString raw;
    if (value.isString()) {
        raw = value.toString();
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        // The negated comparison also rejects NaN. The range is tested before the cast because
        // converting a double outside qint64's range is undefined. 12.0 becomes "12"; 12.5 differs
        // from its cast, 12, and is refused.
        if (!(std::abs(d) <= kMaxExactInteger) || d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        raw = QString::number(static_cast<qint64>(d));
    } else {
        return std::nullopt;
    }
    const QString id = bankText::trimBlanks(raw);
    // Refusing a leading dot rules out "." and ".." as well as hidden files. The byte limit works
    // beside the 64-character one: 64 Chinese characters of three bytes take 192 bytes and pass,
    // while 51 of four bytes take 204 and fail.
    if (id.isEmpty() || id.startsWith(u'.') || id.toUtf8().size() > kIdentifierBytes || hasPathHazard(id))
        return std::nullopt;
    const QStringList characters = text::graphemes(id);
    if (characters.size() > kIdentifierLength)
        return std::nullopt;
    for (const QString &g : characters)
        if (!isIdentifierCharacter(g))
            return std::nullopt;
    return id;
}

std::optional<QString> BankStore::cleanDescription(const QJsonObject &object)
{
    for (const QString &key : descriptionKeys) {
        const QJsonValue v = object.value(key);
        // A blank string does not end the search, so a later key can still supply the description.
        if (v.isString() && !bankText::isBlankText(v.toString()))
            return bankText::trimBlanks(v.toString());
    }
    return std::nullopt;
}

std::optional<BankItem> BankStore::make(const std::optional<QString> &title, const QString &text,
                                        const std::optional<QString> &audio, const std::optional<QString> &pinyin,
                                        std::optional<TextAlign> align)
{
    // Title, pinyin check and hash all work from the trimmed body, because that is the text the
    // item stores.
    const QString body = bankText::trimBlanks(text);
    if (body.isEmpty())
        return std::nullopt;
    QString heading = title ? bankText::trimBlanks(*title) : QString();
    if (heading.isEmpty())
        heading = derivedTitle(body);
    std::optional<QString> keptPinyin;
    if (pinyin) {
        const QString trimmed = bankText::trimBlanks(*pinyin);
        // Pinyin that does not align is dropped silently; the item itself is kept.
        if (PinyinText::align(body, trimmed))
            keptPinyin = trimmed;
    }
    return BankItem(ids::newUUID(), heading, body, BankItem::contentHash(body), audio, keptPinyin, align);
}

// Reads one element leniently: a missing text makes it nothing, whereas unusable optional fields
// are just left out. Null, numbers and nested arrays give nothing as well. The text is found first
// because the title search compares against it.
std::optional<BankStore::ParsedItem> BankStore::item(const QJsonValue &element)
{
    if (element.isString()) {
        const QString s = element.toString();
        if (bankText::isBlankText(s))
            return std::nullopt;
        auto made = make(std::nullopt, s, std::nullopt, std::nullopt, std::nullopt);
        if (!made)
            return std::nullopt;
        return ParsedItem{*made, false};
    }
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject o = element.toObject();

    std::optional<QString> text;
    for (const QString &key : textKeys) {
        const QJsonValue v = o.value(key);
        if (v.isString() && !bankText::isBlankText(v.toString())) {
            text = v.toString();
            break;
        }
    }
    if (!text)
        return std::nullopt;

    std::optional<QString> title;
    for (const QString &key : titleKeys) {
        const QJsonValue v = o.value(key);
        // Text and title share keys, so a title equal to the text is skipped. {"题目": "甲"} gives
        // the text 甲 and leaves the title to be derived by make. With "正文": "乙" added, that key
        // comes earlier in textKeys, so 乙 is the text and 甲 the title.
        if (v.isString() && !v.toString().isEmpty() && !bankText::canonicallyEqual(v.toString(), *text)) {
            title = v.toString();
            break;
        }
    }

    std::optional<QString> audio;
    for (const QString &key : audioKeys) {
        const QJsonValue v = o.value(key);
        if (!v.isString())
            continue;
        const QString url = bankText::trimBlanks(v.toString());
        const QString lower = url.toLower();
        // The scheme is matched in lower case, but the address keeps its spelling, since paths can
        // be case-sensitive. A value such as "a.mp3" is passed over and a later key may still
        // match.
        if (lower.startsWith(u"http://") || lower.startsWith(u"https://")) {
            audio = url;
            break;
        }
    }

    const std::optional<QString> pinyin = firstString(o, pinyinKeys);

    std::optional<TextAlign> align;
    // Only a centring word sets the alignment. Anything else, "left" included, leaves it unset and
    // raises no error.
    if (const auto word = firstString(o, alignKeys); word && isCentre(*word))
        align = TextAlign::center;

    auto made = make(title, *text, audio, pinyin, align);
    if (!made)
        return std::nullopt;
    ParsedItem parsed{*made, false};
    // An unusable id is not an error: the fresh UUID from make stays, and explicitID remains false
    // so that parse may replace it.
    if (const auto id = cleanIdentifier(o.value(u"id"))) {
        parsed.item.id = *id;
        parsed.explicitID = true;
    }
    // A usable hash from the document replaces the computed one. parse may then use it as the
    // item's id, so it has to be set before the item is returned.
    if (const auto hash = cleanIdentifier(o.value(u"hash")))
        parsed.item.hash = *hash;
    return parsed;
}

// Throws notJSON when the bytes do not parse and noItems when no element yields an item; nothing
// is stored here. A top-level array has no place for an id, name or description, so it takes the
// fallback name and a new UUID.
BankCollection BankStore::parse(const QByteArray &bytes, const QString &fallbackName)
{
    const auto doc = bankDocument::parse(bytes);
    if (!doc)
        throw BankError::notJSON();

    QJsonArray raw;
    std::optional<QString> bankID;
    std::optional<QString> description;
    QString name = fallbackName;
    if (doc->isArray()) {
        raw = doc->array();
    } else {
        const QJsonObject o = doc->object();
        bankID = cleanIdentifier(o.value(u"id"));
        description = cleanDescription(o);
        for (const QString &key : nameKeys) {
            const QJsonValue v = o.value(key);
            if (v.isString() && !v.toString().isEmpty()) {
                name = v.toString();
                break;
            }
        }
        raw = rawItems(o);
    }

    QList<ParsedItem> parsed;
    parsed.reserve(raw.size());
    // Unusable elements are dropped one at a time; the document fails only if none is left.
    for (const QJsonValue &element : raw)
        if (auto p = item(element))
            parsed.append(std::move(*p));
    if (parsed.isEmpty())
        throw BankError::noItems();

    QList<BankItem> items;
    items.reserve(parsed.size());
    for (ParsedItem &p : parsed) {
        // Under a stable bank id, item ids must be stable too: the text's hash.
        if (bankID && !p.explicitID)
            p.item.id = p.item.hash;
        items.append(std::move(p.item));
    }
    // Must follow the substitution above: two items with the same text have the same computed hash
    // and so would share an id. The second one becomes the hash plus "-2".
    makeIdsUnique(items);

    BankCollection c;
    c.id = bankID ? *bankID : ids::newUUID();
    c.name = name;
    c.importedAt = dates::nowUtc();
    c.items = std::move(items);
    // Records whether the id came from the document or was made up for this import.
    c.hasFixedID = bankID.has_value();
    c.description = description;
    return c;
}

bool BankStore::sameContent(const BankCollection &a, const BankCollection &b)
{
    // Comparing the sizes first keeps the index below valid for both lists. Items are compared by
    // position, so the same texts in another order count as different content.
    if (a.items.size() != b.items.size() || !bankText::canonicallyEqual(a.name, b.name))
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        if (!bankText::canonicallyEqual(a.items[i].title, b.items[i].title)
            || !bankText::canonicallyEqual(a.items[i].text, b.items[i].text))
            return false;
    }
    return true;
}

} // namespace lark
