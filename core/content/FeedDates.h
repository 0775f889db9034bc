#pragma once
// Dates as feeds write them. The result is always in UTC.
#include <QDateTime>
#include <QString>
#include <optional>

namespace lark::FeedDates {

// RFC 822 / RFC 2822 ("Mon, 01 Jan 2024 08:00:00 +0800"): the day name and
// the seconds are optional, two-digit years are read as 19xx from 50 up and
// 20xx below, zones may be numeric, "GMT"/"UT"/"UTC"/"Z", the North American
// names of RFC 822, or a military letter (read as UTC, as RFC 1123 advises).
// A missing or unknown zone name is read as UTC.
std::optional<QDateTime> parseRfc822(const QString &text);

// RFC 3339 / W3C dates ("2024-01-01T08:00:00.5+08:00"): fractions and offsets
// allowed, a space may stand for "T", a date alone is midnight UTC and a time
// without a zone is UTC.
std::optional<QDateTime> parseRfc3339(const QString &text);

// Either form, whichever reads (feeds mix them up).
std::optional<QDateTime> parseAny(const QString &text);

} // namespace lark::FeedDates
