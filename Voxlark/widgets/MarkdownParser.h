#pragma once
// A small, forgiving Markdown reader: one block per line at most (headings,
// bullet, numbered and task items, quotes, fenced code, rules, plain lines and
// blank-line gaps), nothing nested, and inline emphasis, strong emphasis,
// strikethrough, code spans and links inside a block's text. It never fails:
// anything it does not know is plain text. It makes no images and no markup:
// its output is blocks of styled runs, shown through QTextCursor.
#include "widgets/StyledRuns.h"

#include <QList>
#include <QString>

namespace lark::markdown {

struct Block {
    enum class Kind { heading, bullet, number, task, quote, code, text, rule, gap };

    Kind kind = Kind::text;
    int level = 0;     // heading: 1 to 6; bullet, number, task: the indent level
    QString number;    // number: the digits as written
    bool done = false; // task: checked
    QString text;      // the block's text; code: the lines joined with line feeds

    friend bool operator==(const Block &, const Block &) = default;
};

// The blocks of a source text, in order.
QList<Block> parse(const QString &source);

// The inline styling of a block's text: emphasis (*a*, _a_), strong (**a**,
// __a__), strikethrough (~~a~~), code spans (`a`), links ([a](url), <url>)
// and backslash escapes. A delimiter without its partner stays as written;
// white space is kept.
StyledRuns parseInline(const QString &text);

} // namespace lark::markdown
