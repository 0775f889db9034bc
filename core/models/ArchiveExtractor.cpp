#include "models/ArchiveExtractor.h"

#include "models/DownloadRetry.h"
#include "util/FileOps.h"

#include <QDir>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace lark::ArchiveExtractor {
namespace {

struct ReaderDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};

QString errorText(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QString();
}

// A relative path whose components never climb: "a/b", not "/a", "a/../b".
bool isConfined(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool isInsideTop(const QString &path, const QString &top)
{
    QString clean = path;
    while (clean.startsWith(QLatin1String("./")))
        clean.remove(0, 2);
    return clean == top || clean == top + QLatin1Char('/') || clean.startsWith(top + QLatin1Char('/'));
}

// Where a symbolic link inside the top folder points, resolved lexically.
bool symlinkStaysInside(const QString &linkPath, const QString &target, const QString &top)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    const QString dir = QFileInfo(linkPath).path();
    const QString resolved = QDir::cleanPath(dir + QLatin1Char('/') + target);
    return isConfined(resolved) && isInsideTop(resolved, top);
}

// Permission bits as this user's own files get them: never setuid, setgid or
// sticky, always readable and writable (folders also searchable) by the
// owner, so that whatever was unpacked can be replaced and removed; the
// writer then applies the umask.
void ownModes(archive_entry *entry, mode_t type)
{
    const mode_t perm = archive_entry_perm(entry) & 0777;
    archive_entry_set_perm(entry, type == AE_IFDIR ? (perm | 0700) : (perm | 0600));
}

void unpack(archive *reader, archive *writer, const QString &base, const QString &topFolder)
{
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(reader));

        const char *rawPath = archive_entry_pathname(entry);
        const QString path = rawPath ? QString::fromUtf8(rawPath) : QString();
        if (!isConfined(path) || !isInsideTop(path, topFolder))
            throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里有不安全的路径：") + path);

        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里有不支持的文件类型：") + path);

        if (const char *hard = archive_entry_hardlink(entry)) {
            const QString target = QString::fromUtf8(hard);
            if (!isConfined(target) || !isInsideTop(target, topFolder))
                throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里有指向外部的链接：") + path);
            archive_entry_copy_hardlink(entry, QFile::encodeName(base + target).constData());
        }
        if (type == AE_IFLNK) {
            const char *sym = archive_entry_symlink(entry);
            if (!sym || !symlinkStaysInside(path, QString::fromUtf8(sym), topFolder))
                throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里有指向外部的链接：") + path);
        } else {
            ownModes(entry, type);
        }
        archive_entry_copy_pathname(entry, QFile::encodeName(base + path).constData());

        if (archive_write_header(writer, entry) < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(writer));
        if (archive_entry_size(entry) > 0) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rr = archive_read_data_block(reader, &buffer, &size, &offset);
                if (rr == ARCHIVE_EOF)
                    break;
                if (rr < ARCHIVE_WARN)
                    throw ModelDownloadError::extractFailed(errorText(reader));
                if (archive_write_data_block(writer, buffer, size, offset) < ARCHIVE_WARN)
                    throw ModelDownloadError::extractFailed(errorText(writer));
            }
        }
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(writer));
    }
    if (archive_write_close(writer) != ARCHIVE_OK)
        throw ModelDownloadError::extractFailed(errorText(writer));
}

} // namespace

void extract(const QString &archivePath, const QString &folder, const QString &topFolder)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        throw ModelDownloadError::extractFailed(errorText(reader.get()));

    // The folder's real path: the symlink guard also looks at the components
    // above the entries, and a models folder may well sit below a link.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        throw ModelDownloadError::extractFailed(QStringLiteral("目标文件夹不存在：") + folder);
    const QString target = canonical + QLatin1Char('/') + topFolder;
    if (files::exists(target))
        throw ModelDownloadError::extractFailed(QStringLiteral("目标已存在：") + target);

    // Everything lands in a fresh hidden folder first and the top folder moves
    // into place only when the whole archive has been unpacked, so a refused
    // or broken archive leaves nothing behind.
    QByteArray stageName = QFile::encodeName(canonical + QStringLiteral("/.unpacking-XXXXXX"));
    if (!::mkdtemp(stageName.data()))
        throw ModelDownloadError::extractFailed(files::reason(errno));
    const QString stage = QFile::decodeName(stageName);
    try {
        std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
        // No ARCHIVE_EXTRACT_PERM: the archive's permission bits are not
        // applied as they are (see ownModes), and the umask holds.
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                         | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        archive_write_disk_set_standard_lookup(writer.get());
        unpack(reader.get(), writer.get(), stage + QLatin1Char('/'), topFolder);
        writer.reset();
        const QString unpacked = stage + QLatin1Char('/') + topFolder;
        if (files::exists(unpacked))
            files::move(unpacked, target);
    } catch (const FileError &e) {
        files::removeAllQuietly(stage);
        throw ModelDownloadError::extractFailed(e.message());
    } catch (...) {
        files::removeAllQuietly(stage);
        throw;
    }
    files::removeAllQuietly(stage);
}

} // namespace lark::ArchiveExtractor
