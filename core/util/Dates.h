#pragma once
// ISO-8601 dates as every record stores them: UTC, whole seconds, "Z".
#include <QDateTime>
#include <QString>
#include <optional>

namespace lark::dates {

// "2024-05-01T08:30:00Z"; sub-second parts are dropped.
QString toIso(const QDateTime &dt);

// Accepts "yyyy-MM-ddTHH:mm:ssZ" and "yyyy-MM-ddTHH:mm:ss±HH:MM" (also ±HHMM);
// anything else, a fractional second included, gives no value.
std::optional<QDateTime> parseIso(const QString &text);

// Now in UTC, truncated to whole seconds.
QDateTime nowUtc();

} // namespace lark::dates
