#pragma once
// The numbers by which attempts on one passage are compared: the difference
// of a score or count to a baseline attempt, the speaking speed and the
// filler count, and the files they are worked out from. Pure functions, so
// the comparison column and the trend of the article history share them.
#include "config/CharScore.h"
#include "config/RecordEntry.h"
#include "widgets/Theme.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lark {

namespace RecordMetrics {

// A signed whole-number difference and the colour to show it in.
struct Delta {
    QString text; // "+4", "-2", "±0", or "—" when a value is not a number
    Ink ink;
    bool operator==(const Delta &) const = default;
};

// The difference of a score to the baseline's: both rounded (halves away
// from zero, clamped to 0–100) before subtracting. None without a baseline
// value.
std::optional<Delta> scoreDelta(std::optional<double> base, double value, bool higherIsBetter = true);
// The same for whole counts (fillers), which are not clamped.
std::optional<Delta> countDelta(std::optional<qint64> base, qint64 value, bool higherIsBetter);

// Characters per minute: the scored characters that were not skipped, or
// without scores the CJK characters of the transcript, over the duration;
// none under 3 seconds, without any character, or for a duration that is not
// a number.
std::optional<double> cpm(const QList<CharScore> &chars, const QString &transcript, double durationSeconds);
// The speed as shown: truncated to a whole number ("149.9" → 149).
QString cpmText(double cpm);
qint64 fillerCount(const QString &transcript);

// The files of an attempt the comparison needs; missing or undecodable
// files give empty values.
struct Files {
    QList<CharScore> chars; // read-aloud attempts only have them
    QString transcript;
    static Files load(const RecordEntry &entry, const QString &userFolder,
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
};

} // namespace RecordMetrics
} // namespace lark
