// Feeds arbitrary bytes to the news feed parser (RSS, Atom, JSON Feed) and
// checks what every item must hold.
#include "content/FeedParser.h"
#include "util/Text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<lark::NewsItem> items = lark::FeedParser::parse(bytes, QStringLiteral("feed"));
    for (const lark::NewsItem &item : items) {
        // Every item has a trimmed, non-empty link and the given feed name.
        if (item.link.isEmpty() || item.link != lark::text::trimmed(item.link) || item.feed != u"feed")
            __builtin_trap();
        if (item.date && !item.date->isValid())
            __builtin_trap();
    }
    return 0;
}
