#pragma once
// The sizes and the free-space warning of the setup screen.
#include <QString>
#include <optional>

namespace lark::SetupText {

// Megabytes as shown in totals: "N MB" below 1024, else "%.1f GB".
QString sizeText(qint64 megabytes);

// The warning for a download of `megabytes` when the home volume has
// `available` bytes: shown when they are fewer than 1.3 times the download;
// none when the free space is unknown or nothing is to be downloaded.
std::optional<QString> spaceWarning(qint64 megabytes, std::optional<qint64> available);

// The bytes available to the user on the volume of the home folder; none
// when the volume cannot be asked.
std::optional<qint64> homeFreeSpace();

} // namespace lark::SetupText
