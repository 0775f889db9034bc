#include "content/BankDocument.h"

#include "util/Dates.h"
#include "util/Json.h"
#include "util/Pages.h"

#include <QJsonParseError>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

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

namespace {

// What a byte may be inside a string of the plain form.
enum ByteKind : unsigned char { plain, quote, backslash, control, wide };

constexpr std::array<unsigned char, 256> byteKinds()
{
    std::array<unsigned char, 256> kinds{};
    for (int b = 0; b < 256; ++b)
        kinds[b] = b < 0x20 ? control : b >= 0x80 ? wide : plain;
    kinds['"'] = quote;
    kinds['\\'] = backslash;
    return kinds;
}
constexpr std::array<unsigned char, 256> kByteKinds = byteKinds();

bool isNonCharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The UTF-16 of UTF-8 already checked to be well formed, in a string of
// exactly its length: QString::fromUtf8 reserves a unit per byte, three
// times what a Chinese text needs, and a bank of a hundred thousand texts
// pays for that slack in memory the system has to hand out page by page.
QString fromCheckedUtf8(const char *bytes, qsizetype size)
{
    if (size == 0)
        return QString::fromUtf8(bytes, 0);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = s + size;
    qsizetype units = 0;
    for (const unsigned char *p = s; p != end; ++p)
        units += ((*p & 0xC0) != 0x80) + (*p >= 0xF0);
    QString out(units, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    while (s != end) {
        const unsigned lead = *s;
        if (lead < 0x80) {
            *d++ = char16_t(lead);
            s += 1;
        } else if (lead < 0xE0) {
            *d++ = char16_t(((lead & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
        } else if (lead < 0xF0) {
            *d++ = char16_t(((lead & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            s += 3;
        } else {
            const char32_t c = ((lead & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
            *d++ = QChar::highSurrogate(c);
            *d++ = QChar::lowSurrogate(c);
            s += 4;
        }
    }
    return out;
}

// Reads the plain form of a stored bank. Every method returns false when the
// bytes leave that form; the caller then gives up on the whole file.
class PlainReader {
public:
    PlainReader(const char *begin, const char *end, qsizetype halvesFrom)
        : m_p(begin), m_end(end), m_halvesFrom(halvesFrom)
    {}

    std::optional<BankCollection> collection()
    {
        BankCollection c;
        if (!eat('{'))
            return std::nullopt;
        unsigned seen = 0;
        QString date;
        bool more = !eat('}');
        while (more) {
            QByteArrayView key;
            if (!keyThenColon(key))
                return std::nullopt;
            bool ok = false;
            if (key == "id")
                ok = once(seen, 1) && string(c.id);
            else if (key == "name")
                ok = once(seen, 2) && string(c.name);
            else if (key == "importedAt")
                ok = once(seen, 4) && string(date);
            else if (key == "items")
                ok = once(seen, 8) && items(c.items);
            else if (key == "hasFixedID")
                ok = once(seen, 16) && boolean(c.hasFixedID);
            else if (key == "description")
                ok = once(seen, 32) && string(c.description.emplace());
            if (!ok || !nextMember(more))
                return std::nullopt;
        }
        skipSpace();
        if (m_p != m_end || (seen & 15) != 15)
            return std::nullopt;
        // A brace inside the texts left room for more than there are.
        if (c.items.capacity() > 2 * c.items.size() + 16)
            c.items.squeeze();
        const std::optional<QDateTime> at = dates::parseIso(date);
        if (!at)
            return std::nullopt;
        c.importedAt = *at;
        return c;
    }

private:
    static bool once(unsigned &seen, unsigned bit)
    {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool eat(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // After a member: a comma (more follow) or the closing brace.
    bool nextMember(bool &more)
    {
        if (eat(','))
            return true;
        more = false;
        return eat('}');
    }

    // A key of plain ASCII (any escape or wide byte leaves the plain form).
    bool keyThenColon(QByteArrayView &key)
    {
        if (!eat('"'))
            return false;
        const char *start = m_p;
        while (m_p != m_end && kByteKinds[static_cast<unsigned char>(*m_p)] == plain)
            ++m_p;
        if (m_p == m_end || *m_p != '"')
            return false;
        key = QByteArrayView(start, m_p - start);
        ++m_p;
        return eat(':');
    }

    bool boolean(bool &out)
    {
        skipSpace();
        const auto rest = QByteArrayView(m_p, m_end - m_p);
        if (rest.startsWith("true")) {
            out = true;
            m_p += 4;
        } else if (rest.startsWith("false")) {
            out = false;
            m_p += 5;
        } else {
            return false;
        }
        return true;
    }

    // One well-formed UTF-8 sequence of a code point that is neither a
    // surrogate nor a non-character; m_p moves past it.
    bool wideCharacter()
    {
        const auto lead = static_cast<unsigned char>(*m_p);
        int extra = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (m_end - m_p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<unsigned char>(m_p[i]);
            if ((b & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || isNonCharacter(c))
            return false;
        m_p += extra + 1;
        return true;
    }

    // Appends the character of one escape (m_p just after the backslash) as
    // UTF-8; an escaped surrogate or non-character leaves the plain form.
    bool escape(QVarLengthArray<char, 256> &out)
    {
        if (m_p == m_end)
            return false;
        const char e = *m_p++;
        switch (e) {
        case '"':
        case '\\':
        case '/': out.append(e); return true;
        case 'b': out.append('\b'); return true;
        case 'f': out.append('\f'); return true;
        case 'n': out.append('\n'); return true;
        case 'r': out.append('\r'); return true;
        case 't': out.append('\t'); return true;
        case 'u': break;
        default: return false;
        }
        if (m_end - m_p < 4)
            return false;
        char32_t c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *m_p++;
            const int digit = h >= '0' && h <= '9' ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return false;
            c = (c << 4) | char32_t(digit);
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || isNonCharacter(c))
            return false;
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
        return true;
    }

    bool string(QString &out)
    {
        if (!eat('"'))
            return false;
        const char *start = m_p;
        while (m_p != m_end) {
            switch (kByteKinds[static_cast<unsigned char>(*m_p)]) {
            case plain: ++m_p; continue;
            case wide:
                if (!wideCharacter())
                    return false;
                continue;
            case quote:
                out = fromCheckedUtf8(start, m_p - start);
                ++m_p;
                return true;
            case backslash: return escapedRest(start, out);
            default: return false;
            }
        }
        return false;
    }

    // The rest of a string that holds escapes, from its first backslash.
    bool escapedRest(const char *start, QString &out)
    {
        QVarLengthArray<char, 256> bytes;
        bytes.append(start, m_p - start);
        while (m_p != m_end) {
            const char *run = m_p;
            switch (kByteKinds[static_cast<unsigned char>(*m_p)]) {
            case plain:
                ++m_p;
                bytes.append(*run);
                continue;
            case wide:
                if (!wideCharacter())
                    return false;
                bytes.append(run, m_p - run);
                continue;
            case quote:
                out = fromCheckedUtf8(bytes.constData(), bytes.size());
                ++m_p;
                return true;
            case backslash:
                ++m_p;
                if (!escape(bytes))
                    return false;
                continue;
            default: return false;
            }
        }
        return false;
    }

    bool items(QList<BankItem> &out)
    {
        if (!eat('['))
            return false;
        if (eat(']'))
            return true;
        // Room for every text at once: growing a list of a hundred thousand
        // texts step by step moves them all several times. Every item opens
        // with a brace and takes at least kLeastItem bytes, so this bounds
        // the count from above without a first pass through the items.
        out.reserve(itemBound(m_p, m_end));
        const char *half = m_end - m_p >= m_halvesFrom ? secondHalf(m_p, m_end) : nullptr;
        if (!half)
            return itemRun(out, nullptr) && eat(']');

        // Most of reading a large bank is the system handing out the memory
        // of its texts page by page; two processors get it twice as fast, so
        // the second half of the items is read at once on a thread of its
        // own. Where that thread cannot start, one reads it all.
        PlainReader second(half, m_end, m_halvesFrom);
        QList<BankItem> secondItems;
        bool secondRead = false;
        std::exception_ptr secondFailure;
        std::optional<std::jthread> helper;
        try {
            // The list's storage for the whole bank is faulted in beside the
            // first reader, not page by page as it fills and as the second
            // half moves in.
            const BankItem *storage = out.constData();
            const qsizetype capacity = out.capacity();
            helper.emplace([&, storage, capacity](std::stop_token stop) {
                try {
                    pages::populate(storage, size_t(capacity) * sizeof(BankItem));
                    secondItems.reserve(itemBound(half, m_end));
                    pages::populate(secondItems.constData(), size_t(secondItems.capacity()) * sizeof(BankItem));
                    secondRead = second.itemRun(secondItems, nullptr, &stop) && second.eat(']');
                } catch (...) {
                    secondFailure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            return itemRun(out, nullptr) && eat(']');
        }
        // On failure the helper is told to stop and joined as it goes out of
        // scope, before the lists it fills.
        if (!itemRun(out, half))
            return false;
        // Joined, not stopped: the second half is wanted whole.
        helper->join();
        if (secondFailure)
            std::rethrow_exception(secondFailure);
        if (!secondRead)
            return false;
        out.append(std::move(secondItems));
        m_p = second.m_p;
        return true;
    }

    // The most items that may lie between the two: each opens with a brace
    // and takes at least kLeastItem bytes.
    static qsizetype itemBound(const char *from, const char *end)
    {
        constexpr qsizetype kLeastItem = 30;
        // memchr goes through the bytes many at a time; std::count does not.
        qsizetype braces = 0;
        for (const char *p = from; p < end; ++p, ++braces) {
            p = static_cast<const char *>(std::memchr(p, '{', size_t(end - p)));
            if (!p)
                break;
        }
        return std::min<qsizetype>(braces, (end - from) / kLeastItem + 1);
    }

    // Where a second reader may start on the items, past the middle of
    // those bytes: an item's opening brace after a comma and a line break.
    // A string of the plain form cannot hold a raw line break, so in a file
    // of that form the break lies between items and the brace opens one
    // (items hold no objects). In any other file one of the two readers
    // fails and the whole file goes to the full decoding. Nothing when no
    // such place follows the middle (a file written on one line).
    static const char *secondHalf(const char *from, const char *end)
    {
        const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
        for (const char *p = from + (end - from) / 2; p < end; ++p) {
            p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!p)
                return nullptr;
            const char *before = p;
            while (before > from && space(before[-1]))
                --before;
            const char *after = p;
            while (after < end && space(*after))
                ++after;
            if (before > from && before[-1] == ',' && after < end && *after == '{')
                return after;
        }
        return nullptr;
    }

    // Items separated by commas, until the byte before the closing bracket,
    // or until the next item would start at stopAt (its reader reads from
    // there). Passing stopAt without meeting it leaves the plain form.
    bool itemRun(QList<BankItem> &out, const char *stopAt, const std::stop_token *stop = nullptr)
    {
        do {
            if (stopAt) {
                skipSpace();
                if (m_p == stopAt)
                    return true;
                if (m_p > stopAt)
                    return false;
            }
            if (stop && stop->stop_requested())
                return false;
            BankItem &item = out.emplace_back();
            if (!itemObject(item))
                return false;
        } while (eat(','));
        // The first reader must end where the second begins.
        return !stopAt;
    }

    bool itemObject(BankItem &item)
    {
        if (!eat('{'))
            return false;
        unsigned seen = 0;
        QString align;
        bool more = !eat('}');
        while (more) {
            QByteArrayView key;
            if (!keyThenColon(key))
                return false;
            bool ok = false;
            if (key == "id")
                ok = once(seen, 1) && string(item.id);
            else if (key == "title")
                ok = once(seen, 2) && string(item.title);
            else if (key == "text")
                ok = once(seen, 4) && string(item.text);
            else if (key == "hash")
                ok = once(seen, 8) && string(item.hash);
            else if (key == "audio")
                ok = once(seen, 16) && string(item.audio.emplace());
            else if (key == "pinyin")
                ok = once(seen, 32) && string(item.pinyin.emplace());
            else if (key == "align")
                ok = once(seen, 64) && string(align);
            if (!ok || !nextMember(more))
                return false;
        }
        if ((seen & 7) != 7)
            return false;
        if (!(seen & 8))
            item.hash = BankItem::contentHash(item.text);
        if (seen & 64) {
            item.align = textAlign::fromRawValue(align);
            if (!item.align)
                return false;
        }
        return true;
    }

    const char *m_p;
    const char *m_end;
    // Items of at least this many bytes are read in two halves at once.
    qsizetype m_halvesFrom;
};

} // namespace

std::optional<BankCollection> decodeStoredPlain(const QByteArray &bytes, qsizetype halvesFrom)
{
    return PlainReader(bytes.constData(), bytes.constData() + bytes.size(), halvesFrom).collection();
}

BankCollection decodeStored(const QByteArray &bytes)
{
    if (std::optional<BankCollection> plain = decodeStoredPlain(bytes))
        return std::move(*plain);
    return BankCollection::fromJson(json::parseObject(bytes));
}

} // namespace lark::bankDocument
