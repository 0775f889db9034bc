#pragma once
// How a running or played time is written on every screen: minutes and
// seconds, "m:ss". The recording clocks of the practice pages, the player's
// position and length, and the durations of results all read alike.
#include <QString>
#include <QtGlobal>

namespace lark::ClockText {

// Whole seconds as "m:ss"; minutes are not capped at 59 (an hour and five
// seconds is 60:05). A negative time (a clock set back while recording)
// reads 0:00.
QString format(qint64 seconds);
// A time with a fraction, rounded down to whole seconds; a negative time or
// one that is not a finite number reads 0:00.
QString formatSeconds(double seconds);

} // namespace lark::ClockText
