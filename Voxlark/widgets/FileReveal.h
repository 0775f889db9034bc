#pragma once
// Shows a file or folder selected in the desktop's file manager, through the
// freedesktop FileManager1 D-Bus interface; where no file manager answers it,
// the parent folder is opened instead. Never shows an error: a reveal that
// cannot be done simply does nothing.
#include <QString>

namespace lark::FileReveal {

// Returns at once; the D-Bus answer (and any fallback) comes later.
void reveal(const QString &path);

} // namespace lark::FileReveal
