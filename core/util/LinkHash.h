#pragma once
// The content hash that names a passage, and the link a record keeps to it.
// Bank items and history records both derive them, so both live here.
#include <QString>

namespace lark::linkHash {

// The first 8 bytes (16 hex digits) of the SHA-256 of the text, trimmed of
// Unicode white space and line breaks at both ends.
QString contentHash(const QString &text);
// "bank:#" + hash.
QString link(const QString &hash);

} // namespace lark::linkHash
