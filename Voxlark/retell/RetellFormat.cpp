/*
 * Turns retell counts, scores, dates and states into the strings and small display values that the
 * pages show. The functions are independent and take what varies as arguments, including the
 * current time and locale, so they can be called in any order. The one object kept between calls
 * is a constant regular expression.
 */
#include "retell/RetellFormat.h"

#include "config/RetellMode.h"
#include "util/Chars.h"
#include "util/Text.h"
#include "widgets/ClockText.h"
#include "widgets/ScoreText.h"

#include <QRegularExpression>

#include <cmath>

namespace lark::retellFormat {

QString elapsed(const std::optional<QDateTime> &startedAt, const QDateTime &now)
{
    qint64 seconds = 0;
    // A missing or invalid time gives zero seconds. Otherwise division drops the fraction, so
    // 65,900 ms becomes 65 seconds.
    if (startedAt && startedAt->isValid() && now.isValid())
        seconds = startedAt->msecsTo(now) / 1000;
    return ClockText::format(seconds);
}

BriefCount briefCount(const QString &liveText)
{
    const int count = retellMode::charCount(liveText);
    const int remaining = retellMode::briefLimit - count;
    BriefCount out;
    // Exactly at the limit is not over it: zero remaining takes the other branch and gets the fair
    // tone. That tone covers 5 down to 0 remaining; at 6 the text is still secondary.
    if (remaining < 0) {
        out.remaining = QStringLiteral("已超出 %1 字").arg(-remaining);
        out.tone = Tone::poor;
    } else {
        out.remaining = QStringLiteral("还可以说 %1 字").arg(remaining);
        out.tone = remaining <= 5 ? Tone::fair : Tone::secondary;
    }
    out.ratio = QStringLiteral("%1 / %2").arg(count).arg(retellMode::briefLimit);
    return out;
}

bool customStartable(const QString &text)
{
    // The minimum applies to the CJK count, not to the grapheme count that lengthText shows, so
    // the two figures can differ for mixed text.
    return Chars::countCJK(text) >= customMinimum;
}

QString lengthText(const QString &text)
{
    return QStringLiteral("%1 字").arg(text::graphemeCount(text));
}

QString newsNotice(const QStringList &errors)
{
    if (errors.isEmpty())
        return QStringLiteral("没有找到合适的段落，稍后再试");
    return QStringLiteral("新闻获取失败：") + errors.join(QStringLiteral("；"));
}

ColumnLength columnLength(const QString &text, std::optional<int> limit)
{
    const int count = retellMode::charCount(text);
    if (!limit)
        return {QStringLiteral("%1 字").arg(count), false};
    // The flag is set only above the limit, so with a limit of 50, a count of 50 is within it and
    // 51 is over.
    return {QStringLiteral("%1 / %2 字").arg(count).arg(*limit), count > *limit};
}

QString recentDate(const QDateTime &date, const QLocale &locale)
{
    const QDateTime local = date.toLocalTime();
    if (locale.language() == QLocale::Chinese)
        return local.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
    // The seconds field with the separator before it ("HH:mm:ss", "h.mm.ss
    // a"); quoted literal text is left alone.
    static const QRegularExpression seconds(QStringLiteral("[:.,\\s]*s{1,2}(?=[^s']|$)"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    bool quoted = false;
    qsizetype from = 0;
    // Runs one step past the end so that the text after the last quote is handled too. Quotes
    // split the format into alternating unquoted and quoted parts, and seconds are removed only
    // from the unquoted ones: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP". A
    // doubled quote flips the state twice and is kept as it was.
    for (qsizetype i = 0; i <= time.size(); ++i) {
        if (i < time.size() && time[i] != QLatin1Char('\''))
            continue;
        QString part = time.mid(from, i - from);
        if (!quoted)
            part.remove(seconds);
        kept += part;
        if (i < time.size())
            kept += QLatin1Char('\'');
        quoted = !quoted;
        from = i + 1;
    }
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
         + locale.toString(local.time(), kept.trimmed());
}

std::optional<QString> recentScoreText(std::optional<double> score)
{
    if (!score || !ScoreText::isShowable(*score))
        return std::nullopt;
    // Truncates instead of rounding, so 89.9 reads as 89 and never as 90.
    return QStringLiteral("朗诵 %1 分").arg(static_cast<int>(std::trunc(ScoreText::clamped(*score))));
}

qint64 confettiTrigger(double total)
{
    if (!ScoreText::isShowable(total))
        return 0;
    const double clamped = ScoreText::clamped(total);
    if (clamped < 90)
        return 0;
    // Keeps two decimals of the score in the number: 90 gives 9001 and 95.5 gives 9551. Zero is
    // left to mean no confetti, for scores below 90 or not showable.
    return static_cast<qint64>(std::trunc(clamped * 100)) + 1;
}

QString exampleTitle(const QString &style, int position)
{
    if (!style.isEmpty())
        return QStringLiteral("示例：") + style;
    return QStringLiteral("示例 %1").arg(position);
}

QString windowTitle(bool backable, const std::optional<QString> &articleTitle)
{
    // Being backable wins over an article title and gives an empty string.
    if (backable)
        return QString();
    if (articleTitle)
        return QStringLiteral("复述练习 - ") + *articleTitle;
    return QStringLiteral("复述练习");
}

QString guideRetryText(int retry)
{
    return QStringLiteral("正在自动重试（第 %1 / %2 次）…").arg(retry).arg(guideAutoRetries);
}

} // namespace lark::retellFormat
