#pragma once
// Plain text out of HTML fragments and article pages, without an HTML parser:
// script and style elements go, block ends become line breaks, remaining tags
// go, character references are decoded, and lines are trimmed.
//
// Every function runs in time linear in its input, so a hostile page (thousands
// of unclosed tags) costs no more than an ordinary page of the same size.
#include <QString>
#include <QStringList>

namespace lark::HTMLText {

// Non-empty lines without leading or trailing spaces and tabs, joined by "\n".
QString plain(const QString &html);

// Replaces the eleven fixed references (&nbsp; &lt; &gt; &quot; &#34; &#39;
// &apos; &ldquo; &rdquo; &hellip; &amp;), then the numeric references
// "&#NNN;" and "&#xHHH;" that name a Unicode scalar.
QString decodeEntities(const QString &text);

// The plain text of each <p> element with at least 15 CJK characters, in page
// order; only inside the first <article> element when the page has one.
QStringList articleParagraphs(const QString &page);

} // namespace lark::HTMLText
