#pragma once
// Writes small tar archives (bzip2) for extraction tests, including the
// malicious shapes an unpacker must refuse.
#include <QByteArray>
#include <QString>
#include <vector>

namespace lark::test {

struct ArchiveEntry {
    enum class Type { file, directory, symlink, hardlink, fifo };
    QString path;
    QByteArray content;
    Type type = Type::file;
    QString linkTarget;
    int mode = -1; // permission bits for a file or folder; -1 for 0644 / 0755
};

void writeTarBz2(const QString &path, const std::vector<ArchiveEntry> &entries);

} // namespace lark::test
