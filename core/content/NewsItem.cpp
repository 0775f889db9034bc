/*
 * Hashes the five fields the defaulted equality compares, so equal items hash alike; has_value
 * separates a missing date from the epoch.
 */
#include "content/NewsItem.h"

namespace lark {

size_t qHash(const NewsItem &item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.title);
    seed = combine(seed, item.link);
    seed = combine(seed, item.date.has_value());
    if (item.date)
        seed = combine(seed, item.date->toMSecsSinceEpoch());
    seed = combine(seed, item.text);
    seed = combine(seed, item.feed);
    return seed;
}

} // namespace lark
