#pragma once
// Shows a file or folder selected in the desktop's file manager, through the
// freedesktop FileManager1 D-Bus interface; where no file manager answers it,
// the parent folder is opened instead. Never shows an error: a reveal that
// cannot be done simply does nothing.
#include <QString>

namespace lark::FileReveal {

inline constexpr const char *fileManagerService = "org.freedesktop.FileManager1";

// Returns at once; the D-Bus answer (and any fallback) comes later. Tests
// name a service that does not exist to reach the fallback.
void reveal(const QString &path, const QString &service = QString::fromLatin1(fileManagerService));

} // namespace lark::FileReveal
