#pragma once
// Outside text (a user's name, a recorded key) as the text of a button, an
// action or a menu, shown as typed. Qt takes a single "&" there for a
// mnemonic: it disappears and the next letter becomes an Alt shortcut.
#include <QString>

namespace lark {

// `typed` with every "&" doubled, which Qt shows as one "&".
QString buttonText(const QString &typed);

} // namespace lark
