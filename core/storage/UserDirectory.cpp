/*
 * Turns user names into folders under the data root and changes those folders on disk. Typed names
 * are cleaned and checked against the existing list; every path is then built by url(), which
 * refuses a name the cleaning would alter. Renaming and deleting get their paths there, so a bad
 * name throws before the disk is touched.
 */
#include "storage/UserDirectory.h"

#include "util/FileOps.h"
#include "util/Ids.h"
#include "util/Text.h"

#include <QChar>

namespace lark {

QString UserNameError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::empty: return QStringLiteral("名字不能为空");
    case Kind::duplicate: return QStringLiteral("已经有同名的用户了");
    case Kind::reserved: return QStringLiteral("这个名字不能用，换一个吧");
    case Kind::busy: return QStringLiteral("正在录音或处理中，结束后再切换用户");
    }
    return {};
}

namespace {

bool isSeparator(char32_t c)
{
    if (c == U'/' || c == U'\\' || c == U':')
        return true;
    // Format characters are invisible, such as the zero-width joiner U+200D; left in, they would
    // let two names look alike yet differ.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

QString UserDirectory::sanitize(const QString &name)
{
    // Whole scalars, not UTF-16 units: a character stored as a surrogate pair must be classified
    // as one.
    QList<uint> scalars = name.toUcs4();
    for (uint &c : scalars)
        if (isSeparator(c))
            c = U'-';
    // Trimming comes after the replacement, so "a/b " gives "a-b", while a leading tab has already
    // become "-" and stays.
    return text::trimmed(QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()), scalars.size()));
}

bool UserDirectory::isSafeName(const QString &name)
{
    // sanitize() leaves every name it made alone, so this accepts exactly the
    // names validate() can give.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && sanitize(name) == name;
}

QString UserDirectory::url(const QString &name, const QString &root)
{
    if (!isSafeName(name))
        throw UserNameError(name.isEmpty() ? UserNameError::Kind::empty : UserNameError::Kind::reserved);
    return root + QLatin1Char('/') + folderName + QLatin1Char('/') + name;
}

QString UserDirectory::validate(const QString &name, const QStringList &existing,
                                const std::optional<QString> &renaming)
{
    const QString clean = sanitize(name);
    if (clean.isEmpty())
        throw UserNameError(UserNameError::Kind::empty);
    if (clean.startsWith(QLatin1Char('.')))
        throw UserNameError(UserNameError::Kind::reserved);
    for (const QString &other : existing) {
        // Skipping the user's own entry lets "ann" become "Ann".
        if (renaming && other == *renaming)
            continue;
        if (other.compare(clean, Qt::CaseInsensitive) == 0)
            throw UserNameError(UserNameError::Kind::duplicate);
    }
    return clean;
}

void UserDirectory::rename(const QString &oldName, const QString &newName, const QString &root)
{
    const QString source = url(oldName, root);
    const QString target = url(newName, root);
    if (!files::exists(source) || source == target)
        return;
    // files::move() never replaces, so an existing folder of the new name makes this fail instead
    // of being overwritten.
    if (oldName.compare(newName, Qt::CaseInsensitive) != 0) {
        files::move(source, target);
        return;
    }
    // Only the letter case changes. On a file system that ignores case the
    // target "exists" as the source itself; a different folder of that
    // spelling (a case-sensitive file system) must not be merged into.
    if (files::exists(target) && !files::sameFile(source, target))
        throw FileError(QStringLiteral("无法把“%1”改名为“%2”：%3").arg(source, target, files::reason(EEXIST)));
    // Moving straight to the target would fail where case is ignored, since the source already
    // answers to that name. The leading "." cannot clash with a user, as url() refuses such names.
    const QString temporary = root + QLatin1Char('/') + folderName + QStringLiteral("/.rename-") + ids::newUUID();
    files::move(source, temporary);
    files::move(temporary, target);
}

void UserDirectory::remove(const QString &name, const QString &root)
{
    // An empty name throws here, so the deletion below cannot hit the whole "users" folder.
    const QString folder = url(name, root);
    if (files::exists(folder))
        files::removeAll(folder);
}

} // namespace lark
