/*
 * Turns a list of entry descriptions into a bzip2-compressed tar file through libarchive. The
 * writer needs its steps in order: filter and format, open, a header with optional data for each
 * entry, then close and free. Paths and link targets go in without any check here, so a test can
 * describe entries that an unpacker must refuse.
 */
#include "support/ArchiveFixtures.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

namespace lark::test {

void writeTarBz2(const QString &path, const std::vector<ArchiveEntry> &entries)
{
    archive *a = archive_write_new();
    archive_write_add_filter_bzip2(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot create archive");
    for (const ArchiveEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        switch (e.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Only a negative mode picks the default, so mode 0 really writes a file without
            // permission bits.
            archive_entry_set_perm(entry, e.mode >= 0 ? mode_t(e.mode) : 0644);
            // Tar stores the size in the header, ahead of the data, so it has to be known before
            // the header is written.
            archive_entry_set_size(entry, e.content.size());
            break;
        case ArchiveEntry::Type::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, e.mode >= 0 ? mode_t(e.mode) : 0755);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
            break;
        case ArchiveEntry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The hard link is a regular entry that names its target; its content field is
            // ignored.
            archive_entry_set_hardlink(entry, e.linkTarget.toUtf8().constData());
            break;
        case ArchiveEntry::Type::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            archive_entry_set_perm(entry, 0644);
            break;
        }
        archive_write_header(a, entry);
        if (e.type == ArchiveEntry::Type::file && !e.content.isEmpty())
            archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressor.
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace lark::test
