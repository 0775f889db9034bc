#include "storage/LegacyMigration.h"

#include "util/FileOps.h"
#include "util/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace lark::LegacyMigration {

namespace {

bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link still occupies the name
}

void moveIfFree(const QString &from, const QString &to)
{
    if (somethingAt(from) && !somethingAt(to))
        QDir().rename(from, to); // one move; a failure leaves the old folder in place
}

// How a folder appears inside stored paths: relative to home when it lies
// there, so that "/home/u/.local/share/Morrowtalk" and
// "~/.local/share/Morrowtalk" are both found; otherwise its full path.
QString pathForm(const QString &folder, const QString &home)
{
    const QString clean = QDir::cleanPath(folder);
    const QString cleanHome = QDir::cleanPath(home);
    if (!cleanHome.isEmpty() && cleanHome != u"/" && clean.startsWith(cleanHome + u'/'))
        return clean.mid(cleanHome.size() + 1);
    return clean;
}

} // namespace

Folders systemFolders()
{
    return {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

void run()
{
    run(systemFolders());
}

void run(const Folders &folders)
{
    if (folders.applicationSupport.isEmpty() || folders.documents.isEmpty())
        return;
    const QString support = QDir::cleanPath(folders.applicationSupport);
    const QString documents = QDir::cleanPath(folders.documents);
    moveIfFree(support + QStringLiteral("/Morrowtalk"), support + QStringLiteral("/Voxlark"));
    moveIfFree(documents + QStringLiteral("/morrow-talk"), documents + QStringLiteral("/voxlark"));

    const QString configPath = support + QStringLiteral("/Voxlark/config.json");
    QByteArray bytes;
    try {
        bytes = files::readRegular(configPath, files::kConfigFileLimit);
    } catch (const LarkError &) {
        return; // missing, or nothing a configuration could be
    }
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString original = decode(bytes);
    if (decode.hasError())
        return;

    const QString supportForm = pathForm(support, folders.home);
    const QString documentsForm = pathForm(documents, folders.home);
    QString text = original;
    text.replace(supportForm + QStringLiteral("/Morrowtalk"), supportForm + QStringLiteral("/Voxlark"));
    text.replace(documentsForm + QStringLiteral("/morrow-talk"), documentsForm + QStringLiteral("/voxlark"));
    if (text == original)
        return;

    try {
        files::writeAtomically(configPath, text.toUtf8());
    } catch (const FileError &) {
        // A failed write leaves the file as it was.
    }
}

} // namespace lark::LegacyMigration
