#pragma once
// One entry of a news feed, as plain text. Not stored on disk.
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace lark {

struct NewsItem {
    QString title;                 // plain text; empty when the entry has none
    QString link;                  // the article address, trimmed; never empty for a feed entry
    std::optional<QDateTime> date; // the publication date, when the feed gives one
    QString text;                  // the entry's own body as plain text, may be empty
    QString feed;                  // the display name of the feed it came from

    // Items are identified by their link.
    const QString &id() const { return link; }

    friend bool operator==(const NewsItem &, const NewsItem &) = default;
};

size_t qHash(const NewsItem &item, size_t seed = 0) noexcept;

} // namespace lark
