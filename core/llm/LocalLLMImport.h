#pragma once
// Copies a GGUF file the user already has into the local model folder. The
// bytes go to a hidden temporary file beside the destination, which replaces
// the destination in one rename only once it is complete: a copy that fails
// half-way (a full disk, a vanished source) leaves the earlier file of that
// name as it was and nothing the installed list would show. Blocking; callers
// run it off the GUI thread.
#include <QString>

namespace lark::LocalLLMImport {

enum class Result {
    copied,
    // The chosen file is the destination itself (the same file, also through
    // a link); nothing was touched.
    alreadyThere,
};

// Copies `source` to `destination`, creating the destination's folder.
// Throws FileError with the reason when the source cannot be read or the copy
// cannot be written or put in place; the source is never changed.
Result copy(const QString &source, const QString &destination);

} // namespace lark::LocalLLMImport
