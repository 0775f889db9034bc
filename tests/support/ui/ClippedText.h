#pragma once
// Finds text that a learner would see cut off: a label or text view given
// less height than its text needs at the width it has (word wrap included),
// a one-line text narrower than its text without ending in "…", and text that
// sticks out of a widget around it (other than a scroll area, whose content
// scrolls). Only widgets visible under the root are looked at.
#include <QString>
#include <QStringList>

class QWidget;

namespace lark::test {

// One line per finding: the widget (class, object names up to the root), the
// start of its text, and what it has against what it needs.
QStringList clippedText(const QWidget *root);

} // namespace lark::test
