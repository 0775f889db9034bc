#pragma once
// Reads RSS (0.9x, 1.0, 2.0), Atom and JSON Feed documents into news items.
// The XML reader loads no DTD, expands no external entity and never touches
// the network; HTML entities a feed leaves undeclared (&nbsp; and the like)
// are kept as text for the HTML cleaning to decode.
#include "content/NewsItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lark::FeedParser {

// The items of a feed document in document order, each stamped with the feed
// name given. Entries without a link are skipped. Never fails: a document that
// cannot be read gives no items; an XML document that breaks off gives the
// entries completed before the break.
QList<NewsItem> parse(const QByteArray &data, const QString &feed);

} // namespace lark::FeedParser
