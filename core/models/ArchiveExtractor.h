#pragma once
#include <QString>

namespace lark::ArchiveExtractor {

// Unpacks a bzip2-compressed tar (any format libarchive reads) into `folder`.
// Every entry must lie inside the single top folder `topFolder`: absolute
// paths, "..", links leaving that folder, hard links to outside it and device
// or FIFO entries are refused, and nothing is written through a symbolic
// link. Files and folders get the owner's usual modes under the umask, never
// the archive's setuid, setgid or sticky bits. The top folder appears in
// `folder` only once the whole archive is unpacked (it must not exist yet);
// on any failure nothing is left behind. Blocks until done;
// ModelDownloadError::extractFailed on any failure.
void extract(const QString &archive, const QString &folder, const QString &topFolder);

} // namespace lark::ArchiveExtractor
