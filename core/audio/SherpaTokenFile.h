#pragma once
// The temporary token list written when hotwords need character entries the
// model's own list lacks. It is created privately (a fresh name, exclusive
// creation, readable by the owner only, never through a planted link) and
// removed when this object goes away, whatever happened in between.
#include <QString>
#include <optional>

namespace lark::sherpa {

class TokenFile {
public:
    // Rewrites the token list at tokensPath for hotwords; no file (path()
    // empty) when it cannot be read, needs nothing added or cannot be written.
    explicit TokenFile(const QString &tokensPath, const QString &directory = {});
    ~TokenFile();
    TokenFile(const TokenFile &) = delete;
    TokenFile &operator=(const TokenFile &) = delete;

    // The written file, or no value.
    const std::optional<QString> &path() const { return m_path; }

private:
    std::optional<QString> m_path;
};

} // namespace lark::sherpa
