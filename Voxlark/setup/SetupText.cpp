#include "setup/SetupText.h"

#include "widgets/ScoreText.h"

#include <QDir>
#include <QStorageInfo>

namespace lark::SetupText {

QString sizeText(qint64 megabytes)
{
    if (megabytes < 1024)
        return QString::number(megabytes) + QStringLiteral(" MB");
    return QString::asprintf("%.1f GB", double(megabytes) / 1024.0);
}

std::optional<QString> spaceWarning(qint64 megabytes, std::optional<qint64> available)
{
    if (!available || megabytes <= 0)
        return std::nullopt;
    const qint64 threshold = qint64(double(megabytes) * 1.3) * 1048576;
    if (*available >= threshold)
        return std::nullopt;
    return QStringLiteral("磁盘剩余空间约 ") + ScoreText::bytes(*available) + QStringLiteral("，可能不够，请先清理。");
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
