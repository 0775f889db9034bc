#pragma once
// Finds text that a learner would see cut off: a label or text view given
// less height than its text needs at the width it has (word wrap included),
// a one-line text narrower than its text without ending in "…", a wrapped
// label with a line wider than itself (a run with no place to break), and text that
// sticks out of a widget around it (other than a scroll area, whose content
// scrolls). Only widgets visible under the root are looked at.
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace lark::test {

// One line per finding: the widget (class, object names up to the root), the
// start of its text, and what it has against what it needs.
QStringList clippedText(const QWidget *root);

// The widest line of a word-wrapped label's text as the label lays it out at
// its present width, against the width it has for text: a line wider than
// that runs past the label's right edge and is cut there.
struct WidestLine {
    int line = 0;
    int room = 0;
};
WidestLine widestLine(const QLabel *label);

} // namespace lark::test
