/*
 * Reads feed dates with two anchored patterns, one for each form, and passes the captured numbers
 * to make, which checks them and converts to UTC. A text that does not match, or that names an
 * impossible date or time, gives nullopt instead of a guess; an unknown zone name is the
 * exception.
 */
#include "content/FeedDates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace lark::FeedDates {

namespace {

// No date needs more; longer texts are not dates and are not scanned.
constexpr qsizetype maxLength = 120;

// Compares just the first three letters, whatever their case, so "Sep", "Sept" and "September" all
// give 9.
std::optional<int> monthFromName(QStringView name)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() < 3)
        return std::nullopt;
    for (int m = 0; m < 12; ++m)
        if (name.left(3).compare(QLatin1StringView(months[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    return std::nullopt;
}

// Offset in seconds of a zone written as a name.
std::optional<int> namedZoneOffset(QStringView zone)
{
    static const std::pair<const char *, int> zones[] = {{"GMT", 0},  {"UT", 0},   {"UTC", 0},  {"Z", 0},
                                                         {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                                         {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const auto &[name, hours] : zones)
        if (zone.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return hours * 3600;
    // Covers the single letters other than "Z", which the table has already matched.
    if (zone.size() == 1 && zone.at(0).isLetter() && zone.at(0).unicode() < 0x80)
        return 0;
    return std::nullopt;
}

// Gives the offset in seconds: "+0530" is 5 * 3600 + 30 * 60 = 19800, and "-0330" is -12600. The
// sign applies to the minutes as well as the hours.
std::optional<int> numericOffset(QStringView zone)
{
    static const QRegularExpression re(QStringLiteral("^([+-])(\\d\\d):?(\\d\\d)$"));
    const auto m = re.match(zone.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.capturedView(2).toInt();
    const int minutes = m.capturedView(3).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int sign = m.capturedView(1) == u'-' ? -1 : 1;
    return sign * (hours * 3600 + minutes * 60);
}

std::optional<QDateTime> make(int year, int month, int day, int hour, int minute, int second, int msec,
                              int offsetSeconds)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // The patterns check only the number of digits, so 30 February or hour 25 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime dt(date, time, QTimeZone(offsetSeconds));
    if (!dt.isValid())
        return std::nullopt;
    return dt.toUTC();
}

} // namespace

std::optional<QDateTime> parseRfc822(const QString &text)
{
    if (text.size() > maxLength)
        return std::nullopt;
    // The day name is skipped without being checked against the date. Hyphens may join the date
    // parts, as in "01-Jan-24", and a fraction of a second is matched but dropped.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:[A-Za-z]+,?\\s+)?(\\d{1,2})[\\s-]+([A-Za-z]+)[\\s-]+(\\d{2,4})\\s+"
                       "(\\d{1,2}):(\\d\\d)(?::(\\d\\d))?(?:\\.\\d+)?\\s*([+-]\\d\\d:?\\d\\d|[A-Za-z]+)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto month = monthFromName(m.capturedView(2));
    if (!month)
        return std::nullopt;
    int year = m.capturedView(3).toInt();
    // The number of digits decides, not the value: "24" becomes 2024 and "99" becomes 1999, while
    // "0024" stays year 24 and three digits are refused.
    if (m.capturedView(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (m.capturedView(3).size() == 3)
        return std::nullopt;
    int offset = 0;
    const QStringView zone = m.capturedView(7);
    if (!zone.isEmpty()) {
        if (zone.at(0) == u'+' || zone.at(0) == u'-') {
            // A numeric zone out of range, such as "+2500", rejects the whole date, unlike an
            // unknown name, which counts as UTC.
            const auto numeric = numericOffset(zone);
            if (!numeric)
                return std::nullopt;
            offset = *numeric;
        } else {
            offset = namedZoneOffset(zone).value_or(0);
        }
    }
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    // QTime has no second 60, so a leap second is read as 59; 61 and above still fail in make.
    return make(year, *month, m.capturedView(1).toInt(), m.capturedView(4).toInt(), m.capturedView(5).toInt(),
                second == 60 ? 59 : second, 0, offset);
}

std::optional<QDateTime> parseRfc3339(const QString &text)
{
    if (text.size() > maxLength)
        return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d\\d)-(\\d\\d)(?:[Tt ](\\d\\d):(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?"
                       "\\s*(Z|z|[+-]\\d\\d:?\\d\\d)?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int offset = 0;
    const QStringView zone = m.capturedView(8);
    if (!zone.isEmpty() && zone != u'Z' && zone != u'z') {
        const auto numeric = numericOffset(zone);
        if (!numeric)
            return std::nullopt;
        offset = *numeric;
    }
    int msec = 0;
    // Pads with zeros, then cuts to three digits: "5" gives "500", "07" gives "070" (70 ms) and
    // "1239" gives "123", cut off rather than rounded.
    if (const QStringView frac = m.capturedView(7); !frac.isEmpty())
        msec = (frac.left(3).toString() + QStringLiteral("00")).left(3).toInt();
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    return make(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt(),
                m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt(),
                m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt(), second == 60 ? 59 : second, msec, offset);
}

std::optional<QDateTime> parseAny(const QString &text)
{
    if (text.size() > maxLength)
        return std::nullopt;
    // The order does not affect the result: the first pattern wants a word or a day of one or two
    // digits at the start, the second a year of four digits, so no text matches both.
    if (auto d = parseRfc822(text))
        return d;
    return parseRfc3339(text);
}

} // namespace lark::FeedDates
