#pragma once
// Styled text as data: a list of runs, each a piece of text with optional
// colours, a strikethrough and an underline pattern. The text builders
// (passage colouring, highlighted transcripts) return runs, so tests compare
// them without pixels, and the views turn them into a text document through
// QTextCursor with character formats. Runs are never turned into markup, so
// outside text (transcripts, passages) is always shown exactly as it is.
#include "widgets/Theme.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <optional>

class QTextCursor;
class QTextDocument;

namespace lark {

enum class Underline { none, single, dot, dash };

struct StyledRun {
    QString text;
    std::optional<Ink> foreground; // unset: the view's text colour
    std::optional<Ink> background; // unset: no background
    bool strikethrough = false;
    Underline underline = Underline::none; // drawn in the text's colour
    bool strong = false;                   // bold
    bool emphasis = false;                 // italic
    bool code = false;                     // monospaced
    QString link;                          // a link target; drawn in the palette's link colour

    friend bool operator==(const StyledRun &, const StyledRun &) = default;
};

using StyledRuns = QList<StyledRun>;

namespace styledRuns {
// The text of all runs joined.
QString plainText(const StyledRuns &runs);

// The character format of one run, its inks resolved in the palette, on top
// of a base format (font, default colour).
QTextCharFormat charFormat(const StyledRun &run, const QPalette &palette,
                           const QTextCharFormat &base = QTextCharFormat());

// The runs with empty ones dropped and neighbours that look the same joined
// into one. Per-character colouring gives thousands of runs that mostly share
// a look; each inserted run costs a format lookup and a fragment.
StyledRuns merged(const StyledRuns &runs);

// Inserts the runs at the cursor, literally: line breaks become new blocks,
// nothing is read as markup. Neighbouring runs that look the same go in as
// one piece, and the whole insert is one edit, so the document is laid out
// once afterwards rather than after every run.
void insert(QTextCursor &cursor, const StyledRuns &runs, const QPalette &palette,
            const QTextCharFormat &base = QTextCharFormat());
} // namespace styledRuns

} // namespace lark
