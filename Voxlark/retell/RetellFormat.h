#pragma once
// The small decisions of the retell page that are pure functions of the
// session's values: clock, counters, limits, notices, titles. Kept apart so
// they are tested without building widgets.
#include "config/NewsSource.h"
#include "widgets/Theme.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::retellFormat {

// "m:ss" of the running take. The wall clock may step back during a take;
// the clock then shows 0:00 rather than a negative time.
QString elapsed(const std::optional<QDateTime> &startedAt, const QDateTime &now);

// The brief-mode counter under the live transcript.
struct BriefCount {
    QString remaining; // "还可以说 7 字" or "已超出 3 字"
    QString ratio;     // "13 / 20"
    Tone tone;         // secondary, fair (0–5 left) or poor (over)
};
BriefCount briefCount(const QString &liveText);

// "开始复述" of the typed text needs at least this many Chinese characters.
inline constexpr int customMinimum = 10;
bool customStartable(const QString &text);
// Every character counts here, punctuation and white space included.
QString lengthText(const QString &text);

// The line under an empty news candidate list.
QString newsNotice(const QStringList &errors);

// The length header of a text column: "N 字" or "N / L 字", and whether N
// exceeds the limit.
struct ColumnLength {
    QString text;
    bool over = false;
};
ColumnLength columnLength(const QString &text, std::optional<int> limit);

// The date of a recent card in the locale's short date and its short time,
// to the minute: "2026年12月18日 04:24" in Chinese. A locale whose own short
// time carries seconds (the C locale's "HH:mm:ss") loses them here.
QString recentDate(const QDateTime &date, const QLocale &locale);

// "朗诵 N 分" of a recent card; none without a showable score.
std::optional<QString> recentScoreText(std::optional<double> score);

// The confetti trigger of a total: 0 below the threshold or for a total
// that is not a number, otherwise a value that changes with the total.
qint64 confettiTrigger(double total);

// "示例：总分总" or "示例 3" (position counted from 1).
QString exampleTitle(const QString &style, int position);

// The navigation title of the page.
QString windowTitle(bool backable, const std::optional<QString> &articleTitle);

// The automatic retries a guide generation makes before it gives up.
inline constexpr int guideAutoRetries = 2;
QString guideRetryText(int retry);

} // namespace lark::retellFormat
