#pragma once
// A spinner with a label beside it, centred in the width it is given.
#include <QString>

class QWidget;

namespace lark {

QWidget *progressLine(const QString &text, QWidget *parent = nullptr, int spinnerSize = 18);

} // namespace lark
