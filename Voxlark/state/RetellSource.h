#pragma once
// A passage handed to the retell page, with the read-aloud record it came from.
#include "config/NewsSource.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace lark {

struct RetellSource {
    std::optional<QString> parentID; // the read-aloud record; none for other passages
    NewsSource source;

    bool operator==(const RetellSource &) const = default;
};

size_t qHash(const RetellSource &s, size_t seed = 0) noexcept;

} // namespace lark
