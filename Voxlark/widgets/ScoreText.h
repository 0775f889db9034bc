#pragma once
// How every score, average, difference, duration and size is written in the
// interface, so that one odd value (a grader's NaN, a score of 104) reads the
// same everywhere: a value that is not a finite number is a dash and gets no
// count-up or confetti; finite scores are clamped to 0–100 before rounding.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace lark {

namespace ScoreText {

// The dash written for a value that cannot be shown.
inline constexpr char16_t dash = u'—';

// True for a finite number (only those are counted up, celebrated or drawn).
bool isShowable(double value);
// A finite value limited to 0…100; a non-finite value is returned unchanged.
double clamped(double value);
// The whole number of a clamped score (halves away from zero), or "—".
QString format(double value);
// As format(), with "—" for a missing value.
QString formatOptional(std::optional<double> value);
// Seconds as "m:ss" (whole seconds rounded down; minutes not capped at 59),
// "0:00" for a negative value, "—" for a non-finite one.
QString duration(double seconds);

} // namespace ScoreText

} // namespace lark
