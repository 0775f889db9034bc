#pragma once
// A field that shows a stored value follows it, but never under the user's
// cursor: while the field has the focus, what is typed there stays. Putting
// the value in is no edit, so the field's change signals stay quiet, and a
// one-line field shows the start of a long value (an address's scheme and
// host matter more than its end).
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace lark {

// `force` replaces the text even under the cursor (a form opened for another
// item).
void followField(QLineEdit *field, const QString &value, bool force = false);
void followField(QPlainTextEdit *field, const QString &value);

} // namespace lark
