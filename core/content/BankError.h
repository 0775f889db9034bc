#pragma once
// Failures of a bank-file import and of a package import; the message is what
// the bank pages show.
#include "util/LarkError.h"

namespace lark {

class BankError : public LarkError {
public:
    enum class Kind { duplicate, notJSON, noItems };

    static BankError duplicate(const QString &name);
    static BankError notJSON();
    static BankError noItems();

    Kind kind() const noexcept { return m_kind; }
    // The bank name of duplicate; empty otherwise.
    const QString &name() const noexcept { return m_name; }

    LARK_ERROR_BOILERPLATE(BankError)

private:
    BankError(Kind kind, QString name, QString message)
        : LarkError(std::move(message)), m_kind(kind), m_name(std::move(name))
    {}
    Kind m_kind;
    QString m_name;
};

class PackageError : public LarkError {
public:
    enum class Kind { missing, badPath, outside, collection, duplicate, invalid, empty, unreadable };

    static PackageError missing(const QString &path);
    // The referenced file is there but is refused: no regular file, too
    // large, or the system will not let it be read.
    static PackageError unreadable(const QString &path, const QString &reason);
    static PackageError badPath(const QString &path);
    // A relative reference that a symbolic link on its way leads out of the
    // package's folder.
    static PackageError outside(const QString &path);
    static PackageError collection(const QString &path, const QString &message);
    static PackageError duplicate(const QString &name);
    static PackageError invalid();
    static PackageError empty();

    Kind kind() const noexcept { return m_kind; }
    // The reference path of missing, badPath, outside, collection and unreadable; the package name
    // of duplicate; empty otherwise.
    const QString &subject() const noexcept { return m_subject; }

    LARK_ERROR_BOILERPLATE(PackageError)

private:
    PackageError(Kind kind, QString subject, QString message)
        : LarkError(std::move(message)), m_kind(kind), m_subject(std::move(subject))
    {}
    Kind m_kind;
    QString m_subject;
};

} // namespace lark
