// Reads arbitrary bytes as an audio file, as a sample audio file imported by
// the user would be read: any failure must be a FileError or an
// AudioFrontEndError, never a crash, a hang or a leak.
#include "audio/AudioFileReader.h"
#include "util/LarkError.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.m4a"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    std::size_t samples = 0;
    try {
        lark::AudioFileReader::read(path, 0.1, [&](std::vector<float> chunk) { samples += chunk.size(); });
    } catch (const lark::LarkError &) {
    }
    return 0;
}
