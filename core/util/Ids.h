#pragma once
#include <QString>

namespace lark::ids {

// A fresh random UUID in its 36-character upper-case form.
QString newUUID();
// Whether the text is a UUID in the 8-4-4-4-12 hexadecimal form (any case).
bool isUUID(const QString &s);

} // namespace lark::ids
