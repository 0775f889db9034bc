// Unpacks arbitrary bytes as a model archive into a scratch folder.
#include "models/ArchiveExtractor.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fresh folder for every input, removed with its contents on return, so nothing unpacked by
    // one run is there for the next.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("in.tar.bz2"));
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closing flushes the buffered bytes; extract gets only the path and must find the whole input
    // there.
    f.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    try {
        lark::ArchiveExtractor::extract(archive, out, QStringLiteral("model"));
    } catch (const lark::LarkError &) {
    }
    return 0;
}
