#pragma once
// Text for a wrapping label that also wraps where it has no place to break.
// A label wraps only where a line may break (between Chinese characters, at
// spaces), so a name with a long Latin run, an address or a file name ran
// past the label's right edge and was cut there. Runs longer than any word
// get a zero-width break opportunity between their characters; shorter
// words still move to the next line whole. Only for display: a copy of such
// a run carries the invisible breaks.
#include <QString>

class QLabel;

namespace lark {

// `text` with a zero-width space between the characters of every run that
// has no break opportunity and is longer than a long word. Text without
// such runs comes back unchanged; applying it twice changes nothing more.
QString breakAnywhere(const QString &text);
// `text` without zero-width spaces: what was given to breakAnywhere().
QString withoutBreaks(const QString &text);
// Sets a word-wrapping plain-text label's text so that it wraps anywhere.
void setWrappingText(QLabel *label, const QString &text);

} // namespace lark
