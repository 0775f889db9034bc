// The history list's pure parts: order, sections by day in a time zone,
// the module filter, and the number texts every history screen shows.
#include "history/HistoryList.h"
#include "history/HistoryListModel.h"
#include "records/HistoryText.h"

#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace lark;

namespace {

// Builds a record with no score or source; tests that need them fill them in. The folder is just a
// made-up path from the id, "/r/a" for "a".
RecordEntry record(const QString &id, const char *iso, ModuleKind module = ModuleKind::readAloud)
{
    return RecordEntry(RecordMeta(id, module, QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)),
                       QStringLiteral("/r/") + id);
}

// Reduces a list to its ids, so that one comparison covers both which records are there and their
// order.
QStringList ids(const QList<RecordEntry> &list)
{
    QStringList out;
    for (const auto &e : list)
        out << e.meta.id;
    return out;
}

// A named zone, eight hours ahead of UTC for the 2025 dates here, keeps the expected days and
// times independent of the machine's own zone.
const QTimeZone shanghai(QByteArrayLiteral("Asia/Shanghai"));

} // namespace

TEST(HistoryList, FlattenIsNewestFirstAndKeepsTheStoreOrderOfEqualDates)
{
    QMap<QString, QList<RecordEntry>> days;
    // Within the day the earlier record comes first, so the result has to turn the two round.
    days[QStringLiteral("2025-03-09")] = {record("a", "2025-03-09T01:00:00Z"), record("b", "2025-03-09T03:00:00Z")};
    // c and d share one instant and must come out as c, d. Simply reversing everything would put d
    // first.
    days[QStringLiteral("2025-03-10")] = {record("c", "2025-03-10T02:00:00Z"), record("d", "2025-03-10T02:00:00Z")};
    EXPECT_EQ(ids(HistoryList::flatten(days)), (QStringList{"c", "d", "b", "a"}));
}

TEST(HistoryList, SectionsByDayLatestDayFirstLaterRecordOnTop)
{
    // In Shanghai these are 17:00 and 09:00 on 10 March and 13:00 on 9 March, so the first two
    // share a section.
    const QList<RecordEntry> shown{record("late", "2025-03-10T09:00:00Z"), record("early", "2025-03-10T01:00:00Z"),
                                   record("prev", "2025-03-09T05:00:00Z")};
    const QList<DaySection> days = HistoryList::groupedDays(shown, shanghai);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].day, "2025-03-10");
    EXPECT_EQ(ids(days[0].items), (QStringList{"late", "early"}));
    EXPECT_EQ(days[1].day, "2025-03-09");
}

TEST(HistoryList, SectionFollowsTheDateInTheZoneNotTheFolder)
{
    // 23:30 in Shanghai; a few hours further east it is already the next day.
    const QList<RecordEntry> shown{record("r", "2025-03-09T15:30:00Z")};
    EXPECT_EQ(HistoryList::groupedDays(shown, shanghai).first().day, "2025-03-09");
    // Nouméa is eleven hours ahead of UTC, so 15:30Z is 02:30 on the 10th there. The same record
    // changes section with the zone alone.
    EXPECT_EQ(HistoryList::groupedDays(shown, QTimeZone(QByteArrayLiteral("Pacific/Noumea"))).first().day,
              "2025-03-10");
}

TEST(HistoryList, EqualDatesKeepTheirOrderWithinTheSection)
{
    // Both have the same instant, so sorting within the day has to be stable.
    const QList<RecordEntry> shown{record("x", "2025-03-10T02:00:00Z"), record("y", "2025-03-10T02:00:00Z")};
    EXPECT_EQ(ids(HistoryList::groupedDays(shown, shanghai).first().items), (QStringList{"x", "y"}));
}

TEST(HistoryList, FilterKeepsOneModuleInOrder)
{
    const QList<RecordEntry> all{record("a", "2025-03-10T03:00:00Z", ModuleKind::retell),
                                 record("b", "2025-03-10T02:00:00Z", ModuleKind::diary),
                                 record("c", "2025-03-09T02:00:00Z", ModuleKind::retell)};
    EXPECT_EQ(ids(HistoryList::shown(all, ModuleKind::retell)), (QStringList{"a", "c"}));
    // No module means no filter: the list comes back whole and in the same order.
    EXPECT_EQ(ids(HistoryList::shown(all, std::nullopt)), (QStringList{"a", "b", "c"}));
    // Filtering comes before grouping, so a day whose records are all filtered out leaves no empty
    // section. Here just b is left, and with it one day.
    EXPECT_EQ(HistoryList::groupedDays(HistoryList::shown(all, ModuleKind::diary), shanghai).size(), 1);
    // An unknown id gives an empty result, which has to be tested before it is dereferenced.
    EXPECT_FALSE(HistoryList::find(all, QStringLiteral("zz")));
    EXPECT_EQ(HistoryList::find(all, QStringLiteral("b"))->meta.module, ModuleKind::diary);
}

TEST(HistoryList, QuickDayKeysAreTheDayKeysOfTheZone)
{
    // Around midnight, across daylight-saving changes, on both sides of UTC,
    // before 1970 and outside four-digit years, in zones and offsets.
    const QList<QTimeZone> zones{shanghai,
                                 QTimeZone(QByteArrayLiteral("America/New_York")),
                                 QTimeZone(QByteArrayLiteral("Europe/Berlin")),
                                 QTimeZone(QByteArrayLiteral("Pacific/Kiritimati")),
                                 QTimeZone(QByteArrayLiteral("America/St_Johns")),
                                 QTimeZone::utc(),
                                 QTimeZone(-9 * 3600),
                                 QTimeZone()};
    // Several pairs sit on either side of a switch: 15:59:59Z and 16:00:00Z are midnight in
    // Shanghai, and 07:00:00Z on 9 March is when New York moves its clocks forward. The instants
    // also jump back in time, so a remembered day must be checked at both its ends.
    const char *instants[] = {"2025-03-09T15:59:59Z",     "2025-03-09T16:00:00Z", "2025-03-09T06:59:59Z",
                              "2025-03-09T07:00:00Z",     "2025-03-30T00:59:59Z", "2025-03-30T01:00:00Z",
                              "2025-11-02T04:30:00Z",     "2025-11-02T05:30:00Z", "2025-10-26T22:30:00Z",
                              "1969-12-31T23:59:59Z",     "1900-01-01T12:00:00Z", "0999-06-01T12:00:00Z",
                              "2025-03-09T02:30:00+05:30"};
    // The list ends with a default-constructed, invalid zone; the quick keys must agree with the
    // plain function there as well.
    for (const QTimeZone &zone : zones) {
        // One object for the whole run, as the grouping uses it, so that the
        // day it remembers is tested too.
        HistoryList::HistoryDayKeys keys(zone);
        for (const char *iso : instants) {
            const QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
            SCOPED_TRACE(zone.id().toStdString() + " " + iso);
            // The plain HistoryText::dayKey is the reference, so no expected key has to be written
            // out for each zone and instant.
            EXPECT_EQ(keys.of(date), HistoryText::dayKey(date, zone));
        }
        // An invalid date comes after valid ones, so the day remembered from them must not be
        // handed out for it.
        EXPECT_EQ(keys.of(QDateTime()), HistoryText::dayKey(QDateTime(), zone));
    }
}

TEST(HistoryList, SectionsOfRecordsInAnyOrderMatchTheirDays)
{
    // Days out of order and interleaved, one day's records out of order.
    const QList<RecordEntry> shown{record("b1", "2025-03-09T05:00:00Z"), record("a1", "2025-03-10T01:00:00Z"),
                                   record("b2", "2025-03-09T07:00:00Z"), record("c1", "2025-03-08T09:00:00Z"),
                                   record("a2", "2025-03-10T09:00:00Z"), record("b3", "2025-03-09T07:00:00Z")};
    const QList<DaySection> days = HistoryList::groupedDays(shown, shanghai);
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].day, "2025-03-10");
    EXPECT_EQ(ids(days[0].items), (QStringList{"a2", "a1"}));
    EXPECT_EQ(days[1].day, "2025-03-09");
    // b2 and b3 share 07:00Z and keep their order in the input; b1, from 05:00Z, goes last
    // although it was given first.
    EXPECT_EQ(ids(days[1].items), (QStringList{"b2", "b3", "b1"}));
    EXPECT_EQ(ids(days[2].items), (QStringList{"c1"}));

    // The same grouping expressed as positions in the input, without copying records.
    const HistoryList::DayOrder order = HistoryList::dayOrder(shown, shanghai);
    EXPECT_EQ(order.days, (QStringList{"2025-03-10", "2025-03-09", "2025-03-08"}));
    // One entry more than there are days. Day i owns the places from starts[i] up to, but not
    // including, starts[i + 1]: 9 March owns places 2, 3 and 4, and the closing 6 is the number of
    // records.
    EXPECT_EQ(order.starts, (QList<qsizetype>{0, 2, 5, 6}));
    // Positions in `shown`, section after section: 4 and 1 are a2 and a1, then 2, 5 and 0 are b2,
    // b3 and b1, and 3 is c1.
    EXPECT_EQ(order.records, (QList<qsizetype>{4, 1, 2, 5, 0, 3}));
    EXPECT_TRUE(HistoryList::groupedDays({}, shanghai).isEmpty());
}

TEST(HistoryList, ModelRowsFollowTheSectionsAndShowTheirRecords)
{
    // 15:30Z is 23:30 on 9 March in Shanghai, so this record falls in the older section.
    RecordEntry diary = record("d", "2025-03-09T15:30:00Z", ModuleKind::diary);
    diary.meta.totalScore = 71.9;
    RecordEntry read = record("r", "2025-03-10T02:05:00Z");
    read.meta.source =
        NewsSource(QStringLiteral("静夜思"), QStringLiteral("bank:poems/a"), QStringLiteral("床前明月光。"));
    const QList<RecordEntry> shown{read, record("t", "2025-03-10T01:00:00Z", ModuleKind::retell), diary};
    HistoryListModel model;
    model.setRecords(shown, shanghai);
    // Three records and one header for each of the two days.
    ASSERT_EQ(model.rowCount(), 5);
    // An empty id stands for a header, so the rows are header, r, t, header, d.
    const QStringList expectedIds{"", "r", "t", "", "d"};
    const QList<DaySection> days = HistoryList::groupedDays(shown, shanghai);
    for (int i = 0; i < model.rowCount(); ++i) {
        SCOPED_TRACE(i);
        const QModelIndex index = model.index(i);
        const bool header = expectedIds[i].isEmpty();
        EXPECT_EQ(model.isHeader(i), header);
        EXPECT_EQ(index.data(HistoryListModel::IsHeaderRole).toBool(), header);
        // Headers are rows of the same model, so they must refuse selection themselves or a click
        // on one would select a row without a record.
        EXPECT_EQ(bool(model.flags(index) & Qt::ItemIsSelectable), !header);
        if (header) {
            EXPECT_EQ(index.data().toString(), i == 0 ? days[0].day : days[1].day);
            continue;
        }
        const RecordEntry e = *HistoryList::find(shown, expectedIds[i]);
        EXPECT_EQ(index.data(HistoryListModel::IdRole).toString(), e.meta.id);
        // rowOf has to count the headers: d is the third record but sits in row 4.
        EXPECT_EQ(model.rowOf(e.meta.id), i);
        EXPECT_EQ(index.data().toString(), e.meta.displayTitle(shanghai));
        EXPECT_EQ(index.data(HistoryListModel::TimeRole).toString(), HistoryText::shortTime(e.meta.date, shanghai));
        EXPECT_EQ(model.rowAt(i).text, e.meta.displayTitle(shanghai));
        EXPECT_EQ(index.data(HistoryListModel::ModuleRole).toInt(), static_cast<int>(e.meta.module));
    }
    EXPECT_EQ(model.index(1).data().toString(), "静夜思");
    // Without a source title the row is named after its day in the zone and its module.
    EXPECT_EQ(model.index(4).data().toString(), "2025-03-09日记");
    EXPECT_EQ(model.index(4).data(HistoryListModel::ScoreRole), QVariant(HistoryText::truncatedScore(71.9)));
    EXPECT_EQ(model.rowOf(QStringLiteral("none")), -1);

    // New records replace the rows, texts and all.
    model.setRecords({diary}, QTimeZone::utc());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1).data(HistoryListModel::TimeRole).toString(), "15:30");
    EXPECT_EQ(model.rowOf(QStringLiteral("r")), -1);
}

TEST(HistoryText, ScoresAreGuardedTruncatedOrRounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *truncated;
        const char *rounded;
    };
    // Truncating 54.99 gives 54 and rounding gives 55; a half goes up, as 84.5 to 85. Values that
    // are not finite become a dash, and the rest are held to 0 to 100. 1e300 does not fit an
    // integer, so it has to be limited before it is converted.
    const Case cases[] = {
        {84.9, "84", "85"}, {85.0, "85", "85"}, {54.99, "54", "55"}, {84.5, "84", "85"},    {84.4, "84", "84"},
        {nan, "—", "—"},    {inf, "—", "—"},    {-inf, "—", "—"},    {1e300, "100", "100"}, {-7, "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HistoryText::truncatedScore(c.value), QString::fromUtf8(c.truncated));
        EXPECT_EQ(HistoryText::roundedScore(c.value), QString::fromUtf8(c.rounded));
    }
}

TEST(HistoryText, DurationsInWholeSecondsAndLeftOutWhenNotPositive)
{
    struct Case {
        double seconds;
        const char *facts;
        const char *short_;
    };
    // Whole seconds are cut, not rounded, and below a minute the 0分 stays. Zero, negative and
    // non-finite lengths give an empty text. NaN compares false with everything, so a test for
    // `seconds <= 0` alone would let it through.
    const Case cases[] = {
        {125.9, "时长 2分5秒", "125秒"},
        {59, "时长 0分59秒", "59秒"},
        {0, "", ""},
        {-3, "", ""},
        {std::numeric_limits<double>::quiet_NaN(), "", ""},
        {std::numeric_limits<double>::infinity(), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HistoryText::durationFacts(c.seconds), QString::fromUtf8(c.facts));
        EXPECT_EQ(HistoryText::seconds(c.seconds), QString::fromUtf8(c.short_));
    }
}

TEST(HistoryText, DatesAndDayKeys)
{
    // 13:05Z is 21:05 on the same day in Shanghai, which the texts below must show.
    const QDateTime d = QDateTime::fromString(QStringLiteral("2025-03-14T13:05:00Z"), Qt::ISODate);
    EXPECT_EQ(HistoryText::dayKey(d, shanghai), "2025-03-14");
    // The short date has a two-digit year and a month without a leading zero, unlike the day key.
    EXPECT_EQ(HistoryText::compareDate(d, shanghai), "25/3/14 21:05");
    EXPECT_EQ(HistoryText::shortTime(d, shanghai), "21:05");
    EXPECT_EQ(HistoryText::fullDateTime(d, shanghai), "2025年3月14日 星期五 21:05");
    // 2025 is not a leap year. A day that does not exist gives the same invalid date as text that
    // is no date, while 29 February 2024 is accepted.
    EXPECT_EQ(HistoryText::dayFromKey(QStringLiteral("2025-02-29")), QDate());
    EXPECT_EQ(HistoryText::dayFromKey(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    EXPECT_EQ(HistoryText::dayFromKey(QStringLiteral("junk")), QDate());
}
