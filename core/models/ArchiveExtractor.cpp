#include "models/ArchiveExtractor.h"

#include "models/DownloadRetry.h"

#include <QDir>
#include <archive.h>
#include <archive_entry.h>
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

} // namespace

void extract(const QString &archivePath, const QString &folder, const QString &topFolder)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        throw ModelDownloadError::extractFailed(errorText(reader.get()));

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_write_disk_set_standard_lookup(writer.get());

    // The folder's real path: the symlink guard also looks at the components
    // above the entries, and a models folder may well sit below a link.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        throw ModelDownloadError::extractFailed(QStringLiteral("目标文件夹不存在：") + folder);
    const QString base = canonical + QLatin1Char('/');
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(reader.get()));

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
        }
        archive_entry_copy_pathname(entry, QFile::encodeName(base + path).constData());

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(writer.get()));
        if (archive_entry_size(entry) > 0) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rr = archive_read_data_block(reader.get(), &buffer, &size, &offset);
                if (rr == ARCHIVE_EOF)
                    break;
                if (rr < ARCHIVE_WARN)
                    throw ModelDownloadError::extractFailed(errorText(reader.get()));
                if (archive_write_data_block(writer.get(), buffer, size, offset) < ARCHIVE_WARN)
                    throw ModelDownloadError::extractFailed(errorText(writer.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            throw ModelDownloadError::extractFailed(errorText(writer.get()));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw ModelDownloadError::extractFailed(errorText(writer.get()));
}

} // namespace lark::ArchiveExtractor
