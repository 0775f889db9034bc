#pragma once
// The users' folders under the data root: data root/"users"/<name>. Maps a
// name to its folder, cleans and checks typed names, renames and deletes user
// folders. The list of names lives in the configuration; nothing here touches
// it.
#include "util/LarkError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

class UserNameError : public LarkError {
public:
    enum class Kind { empty, duplicate, reserved, busy };

    explicit UserNameError(Kind kind) : LarkError(messageFor(kind)), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    static QString messageFor(Kind kind);

    bool operator==(const UserNameError &other) const { return m_kind == other.m_kind; }
    LARK_ERROR_BOILERPLATE(UserNameError)

private:
    Kind m_kind;
};

class UserDirectory {
public:
    UserDirectory() = delete;

    static inline const QString folderName = QStringLiteral("users");

    // root/"users"/name. A name that is not one safe folder name (empty,
    // beginning with ".", or anything sanitize would change, such as "/" or a
    // control character) is refused with UserNameError before any path is
    // built, so no caller can reach outside "users" with a name from a file.
    static QString url(const QString &name, const QString &root);
    // Whether url() accepts the name.
    static bool isSafeName(const QString &name);

    // "/", "\", ":" and control characters each become "-"; then white space
    // and line breaks are trimmed from both ends.
    static QString sanitize(const QString &name);
    // The cleaned name to use, or UserNameError empty / reserved (leading ".")
    // / duplicate (another existing name equal ignoring case; the name being
    // renamed does not count).
    static QString validate(const QString &name, const QStringList &existing,
                            const std::optional<QString> &renaming = std::nullopt);

    // Renames the user's folder; nothing to do when it does not exist or the
    // names are equal. A rename that only changes letter case goes through a
    // hidden temporary name. FileError when a move fails, also when a
    // different folder of the new name exists.
    static void rename(const QString &oldName, const QString &newName, const QString &root);
    // Removes the user's folder with everything in it; nothing to do when it
    // does not exist. FileError on failure.
    static void remove(const QString &name, const QString &root);
};

} // namespace lark
