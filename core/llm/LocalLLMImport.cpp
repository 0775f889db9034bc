#include "llm/LocalLLMImport.h"

#include "util/FileOps.h"
#include "util/Ids.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace lark::LocalLLMImport {

namespace {

constexpr qint64 chunkSize = 4 * 1024 * 1024;
const QLatin1String temporarySuffix(".importing");

FileError importReadError(const QString &path, const QFile &file)
{
    return FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, files::reason(file.error(), file.errorString())));
}

// The bytes of `from` into the new file `to`, flushed to the disk.
void copyBytes(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw importReadError(from, in);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw files::writeError(to, out);
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), chunkSize);
        if (n < 0)
            throw importReadError(from, in);
        if (n == 0)
            break;
        qint64 written = 0;
        while (written < n) {
            const qint64 w = out.write(buffer.constData() + written, n - written);
            if (w <= 0)
                throw files::writeError(to, out);
            written += w;
        }
    }
    // The rename must never put a file in place whose bytes are still only
    // in the page cache of a disk that then fills up or goes away.
    if (::fsync(out.handle()) != 0)
        throw files::writeError(to, files::reason(errno));
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw files::writeError(to, out);
}

} // namespace

Result copy(const QString &source, const QString &destination)
{
    const QFileInfo chosen(source);
    if (!chosen.exists())
        throw FileError(QStringLiteral("无法读取文件 %1：文件不存在").arg(source));
    if (!chosen.isFile())
        throw FileError(QStringLiteral("无法读取文件 %1：不是普通文件").arg(source));
    // Copying a file onto itself would first have to give up the only copy.
    if (files::sameFile(source, destination))
        return Result::alreadyThere;

    const QFileInfo target(destination);
    const QString folder = target.absolutePath();
    files::makePath(folder);
    const QString temporary = QDir(folder).filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.')
                                                    + ids::newUUID() + temporarySuffix);
    try {
        copyBytes(source, temporary);
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(destination);
        // One rename replaces the earlier file of that name, never a delete
        // first: until here the earlier file stays usable.
        if (std::rename(from.constData(), to.constData()) != 0)
            throw files::writeError(destination, files::reason(errno));
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    return Result::copied;
}

} // namespace lark::LocalLLMImport
