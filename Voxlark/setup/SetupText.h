#pragma once
// The free-space warning of the setup screen.
#include <QString>
#include <optional>

namespace lark::SetupText {

// The warning for a download of `megabytes` when the home volume has
// `available` bytes: shown when they are fewer than 1.3 times the download;
// none when the free space is unknown or nothing is to be downloaded.
std::optional<QString> spaceWarning(qint64 megabytes, std::optional<qint64> available);

// The bytes available to the user on the volume of the home folder; none
// when the volume cannot be asked.
std::optional<qint64> homeFreeSpace();

} // namespace lark::SetupText
