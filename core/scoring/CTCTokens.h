#pragma once
// The token list of a CTC model ("tokens.txt"): one "symbol id" per line,
// where the symbol may itself contain spaces and the ids may leave gaps.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

class CTCTokens {
public:
    // The largest id a token list may use. Real vocabularies hold a few
    // thousand tokens; the bound keeps a damaged list from sizing a huge
    // table.
    static constexpr int kMaxId = (1 << 20) - 1;

    CTCTokens() = default;
    // Tokens by id; empty strings for ids without a token.
    explicit CTCTokens(QStringList tokens);

    // Lines are split at line feeds (a carriage return before one is
    // dropped) and empty lines are skipped. The id is the text after the
    // last space, a decimal integer with an optional sign; a line without a
    // space, with nothing after it or with another id text is skipped. A
    // later line with the same id replaces an earlier one. Throws
    // OrtError::unsupported for a negative id or one above kMaxId, naming the
    // line.
    static CTCTokens parse(const QString &text);
    // Reads and parses the file. FileError when it cannot be read or is not
    // UTF-8 text; OrtError as parse().
    static CTCTokens read(const QString &path);

    const QStringList &list() const { return m_tokens; }
    qsizetype size() const { return m_tokens.size(); }
    // The lowest id whose token is exactly this text (never for an empty
    // text).
    std::optional<int> id(const QString &text) const;

    friend bool operator==(const CTCTokens &a, const CTCTokens &b) { return a.m_tokens == b.m_tokens; }

private:
    QStringList m_tokens;
    QHash<QString, int> m_index;
};

} // namespace lark
