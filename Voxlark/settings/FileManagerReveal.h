#pragma once
// Shows a file selected in the desktop's file manager: the freedesktop
// FileManager1 ShowItems call over the session bus, or, when no file manager
// answers it, the file's folder opened by the desktop. Never an error dialog.
#include <QString>

namespace lark {

void revealInFileManager(const QString &path);

} // namespace lark
