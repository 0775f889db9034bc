#pragma once
// The colours of a read-aloud passage as styled text: for reading (live while
// a take is recorded, final after scoring) and for reciting from memory, where
// the characters not yet said are hidden. Pure functions of the scores.
#include "config/CharScore.h"
#include "widgets/StyledRuns.h"

#include <optional>

namespace lark {

// The placeholder of a character not yet recited.
inline constexpr char16_t recitePlaceholder = u'\uFF3F'; // FULLWIDTH LOW LINE

// The background of the character the speaker is expected to say next.
inline constexpr double currentHighlightOpacity = 0.25;

// The index of the first pending character: where the speaker is.
std::optional<qsizetype> currentPosition(const QList<CharScore> &chars);

// The runs of neighbouring characters that look the same are joined into one
// (as styledRuns::merged would). Missed characters are gray and struck through;
// skipped ones (punctuation, Latin letters, digits) read as normal text when
// passed in a live take and dimmed otherwise; pending ones are dimmed; read
// ones take their score band's colour, fair with a dotted and poor with a
// solid underline. While live, the current character has the accent behind it.
StyledRuns coloredPassage(const QList<CharScore> &chars, bool live);

// Neighbouring characters that look the same share a run, as above; a row
// of placeholders never joins other text. Right characters as normal text, wrong and missed
// ones in the record colour, pending ones as a faint placeholder, with the
// current one highlighted; punctuation stays visible as a guide.
StyledRuns recitePassage(const QList<CharScore> &chars);

} // namespace lark
