#pragma once
// Failures of downloading online banks, bank indexes and topic sets.
#include "util/LarkError.h"

namespace lark {

class URLImportError : public LarkError {
public:
    enum class Kind { http, network, nestedIndex, badURL, notIndex, tooManyReferences };

    // address: the full address of the request.
    static URLImportError http(const QString &address, int status);
    // reason: a Chinese description of the transport failure.
    static URLImportError network(const QString &address, const QString &reason);
    static URLImportError nestedIndex(const QString &path);
    static URLImportError badURL();
    static URLImportError notIndex();
    // An index or package that names more files than one import may fetch.
    static URLImportError tooManyReferences(int limit);

    Kind kind() const noexcept { return m_kind; }
    const QString &address() const noexcept { return m_address; }
    int status() const noexcept { return m_status; }
    const QString &reason() const noexcept { return m_reason; }
    const QString &path() const noexcept { return m_path; }

    LARK_ERROR_BOILERPLATE(URLImportError)

private:
    URLImportError(Kind kind, QString message) : LarkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
    QString m_address;
    int m_status = 0;
    QString m_reason;
    QString m_path;
};

} // namespace lark
