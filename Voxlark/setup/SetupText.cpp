/*
 * Reads the free space of the home volume and words a warning when a download would leave too
 * little headroom.
 */
#include "setup/SetupText.h"

#include "util/ByteSize.h"

#include <QDir>
#include <QStorageInfo>

namespace lark::SetupText {

std::optional<QString> spaceWarning(qint64 megabytes, std::optional<qint64> available)
{
    if (!available || megabytes <= 0)
        return std::nullopt;
    // The product is cut to whole megabytes before it becomes bytes: 5 MB gives 6.5, so 6 *
    // 1048576 = 6291456 bytes.
    const qint64 threshold = qint64(double(megabytes) * 1.3) * 1048576;
    if (*available >= threshold)
        return std::nullopt;
    return QStringLiteral("磁盘剩余空间约 ") + byteSize::text(*available) + QStringLiteral("，可能不够，请先清理。");
}

std::optional<qint64> homeFreeSpace()
{
    const QStorageInfo volume(QDir::homePath());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    const qint64 available = volume.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

} // namespace lark::SetupText
