#pragma once
// Byte counts as the learner reads them. Every size in the application
// counts in 1,024s and names the units "KB", "MB" and "GB" (a model of
// 2,679,710,688 bytes is "2.5 GB" wherever it shows), so a size shown in
// one place matches the same size shown in another.
#include <QString>
#include <QtGlobal>

namespace lark::byteSize {

inline constexpr qint64 kKB = 1024;
inline constexpr qint64 kMB = 1024 * kKB;
inline constexpr qint64 kGB = 1024 * kMB;

// A size: "512 字节", "12 KB", "1.5 MB", "2.35 GB"; KB are whole, MB keep
// one decimal, GB and above two, trailing zeros dropped. A size that rounds
// to 1024 of a unit shows as 1 of the next.
QString text(qint64 bytes);

// A limit, in whole units rounded up so the text never claims less than
// the limit: "500 字节", "64 KB", "4 MB", "2 GB".
QString limitText(qint64 bytes);

// Whole megabytes as the model totals show them: "N MB" below 1024, else
// gigabytes with one decimal ("1.5 GB").
QString megabytesText(qint64 megabytes);

} // namespace lark::byteSize
