#pragma once
#include <QString>

namespace lark::ArchiveExtractor {

// Unpacks a bzip2-compressed tar (any format libarchive reads) into `folder`.
// Every entry must lie inside the single top folder `topFolder`: absolute
// paths, "..", links leaving that folder, hard links to outside it and device
// or FIFO entries are refused, and nothing is written through a symbolic
// link. Blocks until done; ModelDownloadError::extractFailed on any failure.
void extract(const QString &archive, const QString &folder, const QString &topFolder);

} // namespace lark::ArchiveExtractor
