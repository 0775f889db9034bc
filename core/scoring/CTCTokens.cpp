/*
 * Builds the two-way table between token texts and ids from a token list file. read() loads and
 * decodes the file, and parse() places each symbol at the position given by its id. The
 * constructor then derives the reverse index that id() searches, so the index must be built from
 * the finished list.
 */
#include "scoring/CTCTokens.h"

#include "scoring/OrtError.h"
#include "util/LarkError.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>

namespace lark {

namespace {

struct Id {
    bool negative = false;
    bool tooLarge = false;
    qint64 value = 0;
};

// An optional sign followed by ASCII digits, nothing else; none otherwise.
std::optional<Id> parseId(QStringView s)
{
    Id id;
    qsizetype i = 0;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        id.negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Accumulation stops once the value passes the limit, so a long run of digits cannot
        // overflow: "99999999999" stops at 9999999, which is enough to mark it as too large.
        if (id.value <= CTCTokens::kMaxId)
            id.value = id.value * 10 + (c - u'0');
    }
    id.tooLarge = !id.negative && id.value > CTCTokens::kMaxId;
    // "-0" counts as plain 0.
    id.negative = id.negative && id.value != 0;
    return id;
}

} // namespace

CTCTokens::CTCTokens(QStringList tokens) : m_tokens(std::move(tokens))
{
    // The first occurrence wins, which gives a repeated text its lowest id. Empty entries stand
    // for gaps and stay out of the index.
    for (qsizetype id = 0; id < m_tokens.size(); ++id)
        if (!m_tokens[id].isEmpty() && !m_index.contains(m_tokens[id]))
            m_index.insert(m_tokens[id], static_cast<int>(id));
}

std::optional<int> CTCTokens::id(const QString &text) const
{
    const auto it = m_index.constFind(text);
    if (it == m_index.cend())
        return std::nullopt;
    return it.value();
}

CTCTokens CTCTokens::parse(const QString &text)
{
    QStringList tokens;
    qsizetype lineNumber = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Counted before any line is skipped, so error messages give the line's position in the
        // file.
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Splitting at the last space lets a symbol contain spaces: "a b 7" is the symbol "a b"
        // with id 7.
        const qsizetype space = line.lastIndexOf(u' ');
        if (space < 0 || space == line.size() - 1)
            continue;
        const auto id = parseId(line.mid(space + 1));
        if (!id)
            continue;
        if (id->negative)
            throw OrtError::unsupported(
                QStringLiteral("tokens.txt 第 %1 行的编号 %2 是负数").arg(lineNumber).arg(line.mid(space + 1)));
        if (id->tooLarge)
            throw OrtError::unsupported(QStringLiteral("tokens.txt 第 %1 行的编号 %2 超过上限 %3")
                                            .arg(lineNumber)
                                            .arg(line.mid(space + 1))
                                            .arg(kMaxId));
        const auto at = static_cast<qsizetype>(id->value);
        // Fills gaps with empty strings. If the ids are 0 and 3, the list has four entries, and 1
        // and 2 are empty.
        while (tokens.size() <= at)
            tokens.append(QString());
        tokens[at] = line.left(space).toString();
    }
    return CTCTokens(std::move(tokens));
}

CTCTokens CTCTokens::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even on failure, so only the file's error state reveals a
    // partial read.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FileError(QStringLiteral("文件 %1 不是 UTF-8 文本").arg(path));
    return parse(text);
}

} // namespace lark
