/*
 * Exercises a HistoryStore against real folders in a temporary directory: tests put records on
 * disk through the store or by writing raw files, then check its listings, streaks, link
 * migration, removal and file access. The fixture hands out a new store on request, so what one
 * store did reaches the next only through the files under the shared root. Days are folders named
 * in the store's time zone, while test times are given in UTC, so many expectations depend on the
 * eight-hour shift to Shanghai. Damaged or unfinished records are written beside good ones to show
 * that queries pass over them without throwing.
 */
#include "storage/HistoryStore.h"
#include "config/CharScore.h"
#include "content/BankItem.h"
#include "support/ConfigFixtures.h"
#include "support/EventWait.h"
#include "support/SmallMachine.h"
#include "support/UndeletableEntry.h"
#include "util/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <functional>

using namespace lark;
using lark::test::utc;
using lark::test::writeFileBytes;

namespace {

// Shanghai is eight hours ahead of UTC on the dates used here, so a time from 16:00Z on belongs to
// the next day's folder: 2025-03-04T17:30Z is 01:30 on 5 March.
const QTimeZone kShanghai("Asia/Shanghai");

// Hidden and system entries are included, so a leftover temporary file would show up in a
// comparison with the expected names.
QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A readable attempt at noon of the day (yyyy-MM-dd) in the zone.
void practiseOn(const QString &root, const QTimeZone &zone, const QString &day)
{
    // Noon is taken in the same zone as the store's, so the folder that create() picks carries
    // exactly the day passed in.
    HistoryStore(root, zone)
        .create(ModuleKind::diary, QDateTime(QDate::fromString(day, Qt::ISODate), QTime(12, 0), zone));
}

// Keeps the order of the list, so comparing the result checks the sorting of a query as well as
// its contents.
QStringList entryIDs(const QList<RecordEntry> &entries)
{
    QStringList out;
    for (const RecordEntry &e : entries)
        out.append(e.id());
    return out;
}

// Google Test builds a new fixture object for each test, so records made in one test are not seen
// by another.
class HistoryStoreTest : public ::testing::Test {
protected:
    // The pool of a one-processor machine: a query that waited for work
    // queued behind it on the pool it runs on would stall here at once.
    test::OneThreadGlobalPool onePool;
    QTemporaryDir tmp;
    // Only a path: nothing creates this folder up front, which FreshUserHasNothing relies on. The
    // non-ASCII last part takes the fixture's stores through such a path.
    QString root() const { return tmp.path() + QStringLiteral("/users/小明"); }
    // Builds a new store on each call. Passing another zone gives a second view of the same files,
    // with different day boundaries.
    HistoryStore store(const QTimeZone &zone = kShanghai) const { return HistoryStore(root(), zone); }

    // A record made by the store, with a source and module as given.
    RecordEntry make(ModuleKind module, const char *iso, std::optional<NewsSource> source = std::nullopt)
    {
        const HistoryStore s = store();
        // create() already writes a meta.json without a source. The save below replaces it, so the
        // returned entry and the file agree and can be compared later.
        RecordEntry e = s.create(module, utc(iso));
        e.meta.source = std::move(source);
        s.save(e.meta, e.directory);
        return e;
    }
};

} // namespace

TEST_F(HistoryStoreTest, CreateNamesFoldersByTimeAndModuleWithNumberedSuffixes)
{
    // The three readAloud records share one instant, so they compete for one folder name. The
    // first gets it plain and the numbering starts at -2.
    const HistoryStore s = store();
    const QDateTime date = utc("2025-03-04T17:30:05Z"); // 01:30:05 on 5 March in Shanghai
    const RecordEntry first = s.create(ModuleKind::readAloud, date);
    const RecordEntry second = s.create(ModuleKind::readAloud, date);
    const RecordEntry third = s.create(ModuleKind::readAloud, date);
    // The module is part of the name, so this record needs no suffix although its time is the
    // same.
    const RecordEntry retell = s.create(ModuleKind::retell, date, QStringLiteral("parent-id"));

    const QString day = root() + QStringLiteral("/records/2025-03-05");
    EXPECT_EQ(s.dayDirectory(date), day);
    EXPECT_EQ(first.id(), QStringLiteral("2025-03-05T01-30-05_readAloud"));
    EXPECT_EQ(second.id(), QStringLiteral("2025-03-05T01-30-05_readAloud-2"));
    EXPECT_EQ(third.id(), QStringLiteral("2025-03-05T01-30-05_readAloud-3"));
    EXPECT_EQ(retell.id(), QStringLiteral("2025-03-05T01-30-05_retell"));
    EXPECT_EQ(second.directory, day + QStringLiteral("/") + second.id());
    EXPECT_EQ(retell.meta.parentID, QStringLiteral("parent-id"));

    // Only "meta.json" is written, and it holds the new record.
    EXPECT_EQ(namesIn(first.directory), QStringList{QStringLiteral("meta.json")});
    QFile meta(second.directory + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const RecordMeta stored = RecordMeta::decode(meta.readAll());
    // The stored id must carry the -2 suffix like its folder. Comparing with a freshly built
    // RecordMeta also shows that the date survives being written and read.
    EXPECT_EQ(stored, RecordMeta(second.id(), ModuleKind::readAloud, date));

    // The same instant in UTC belongs to the day before.
    const HistoryStore inUtc = store(QTimeZone::utc());
    // This store shares the root but names folders in UTC, so the record lands in 2025-03-04 and
    // not beside the four above.
    EXPECT_EQ(inUtc.create(ModuleKind::diary, date).id(), QStringLiteral("2025-03-04T17-30-05_diary"));
    EXPECT_EQ(HistoryStore::dayString(date, QTimeZone::utc()), QStringLiteral("2025-03-04"));
    EXPECT_EQ(HistoryStore::timeString(date, kShanghai), QStringLiteral("2025-03-05T01-30-05"));
}

TEST_F(HistoryStoreTest, CreateSkipsNamesTakenByFilesAndReportsFolderFailures)
{
    const QDateTime date = utc("2025-03-05T08:00:00Z");
    // A plain file takes the name that 08:00Z gives in Shanghai, 16-00-00. A taken name has to be
    // stepped over whatever kind of entry holds it.
    writeFileBytes(root() + QStringLiteral("/records/2025-03-05/2025-03-05T16-00-00_diary"), "not a folder");
    EXPECT_EQ(store().create(ModuleKind::diary, date).id(), QStringLiteral("2025-03-05T16-00-00_diary-2"));

    // With a file in place of the records folder no day folder can be made, and no suffix would
    // help, so create() has to give up with a FileError.
    writeFileBytes(tmp.path() + QStringLiteral("/blocked/records"), "a file where the folder belongs");
    const HistoryStore blocked(tmp.path() + QStringLiteral("/blocked"), kShanghai);
    EXPECT_THROW(blocked.create(ModuleKind::diary, date), FileError);
}

TEST_F(HistoryStoreTest, DaysWithUnreadableRecordsAreSkippedAndAreNoPracticeDays)
{
    // The later record is made first, so the listing below can only be in time order if the store
    // sorts it.
    const RecordEntry late = make(ModuleKind::readAloud, "2025-03-05T09:00:00Z");
    const RecordEntry early = make(ModuleKind::retell, "2025-03-05T01:00:00Z");
    const RecordEntry nextDay = make(ModuleKind::diary, "2025-03-06T02:00:00Z");
    const QString records = root() + QStringLiteral("/records");
    // A folder without meta.json, a damaged one, a fractional date, a hidden
    // folder with a good record inside is read like any other entry.
    QDir().mkpath(records + QStringLiteral("/2025-03-05/empty_readAloud"));
    writeFileBytes(records + QStringLiteral("/2025-03-05/broken_readAloud/meta.json"), "{\"id\":");
    // The replaced text must match what encode() writes for the date. Otherwise the copy would
    // stay readable and appear as a third record on the 5th.
    QByteArray fractional = early.meta.encode();
    fractional.replace("2025-03-05T01:00:00Z", "2025-03-05T01:00:00.250Z");
    writeFileBytes(records + QStringLiteral("/2025-03-05/fraction_retell/meta.json"), fractional);
    // A day that holds only unreadable records.
    writeFileBytes(records + QStringLiteral("/2025-03-07/x_readAloud/meta.json"), "[]");
    // Names that are no days.
    writeFileBytes(records + QStringLiteral("/notes.txt"), "x");
    QDir().mkpath(records + QStringLiteral("/.hidden-day"));
    QDir().mkpath(records + QStringLiteral("/2025-3-5"));

    const HistoryStore s = store();
    EXPECT_EQ(entryIDs(s.records(utc("2025-03-05T12:00:00Z"))), (QStringList{early.id(), late.id()}));

    // The range starts at 2025-03-04T16:00Z, which is midnight of 5 March in Shanghai, and ends on
    // the 7th. The 7th gets no key because none of its records can be read.
    const auto range = s.records(utc("2025-03-04T16:00:00Z"), utc("2025-03-07T10:00:00Z"));
    EXPECT_EQ(range.keys(), (QStringList{"2025-03-05", "2025-03-06"}));
    EXPECT_EQ(entryIDs(range.value("2025-03-06")), QStringList{nextDay.id()});
    EXPECT_EQ(range.value("2025-03-05").first().directory, early.directory);

    // One day on both ends gives at most that day.
    EXPECT_EQ(s.records(utc("2025-03-06T00:00:00Z"), utc("2025-03-06T10:00:00Z")).keys(), QStringList{"2025-03-06"});
    EXPECT_TRUE(s.records(utc("2025-03-07T00:00:00Z"), utc("2025-03-07T01:00:00Z")).isEmpty());

    // allDays() includes the 7th, which the range above left out: a day folder is enough here,
    // even when none of its records can be read.
    EXPECT_EQ(s.allDays(), (QStringList{"2025-03-05", "2025-03-06", "2025-03-07"}));
    // The 7th shows no attempt, so the run ending on the 6th counts.
    EXPECT_EQ(s.streak(utc("2025-03-07T12:00:00Z")), 2);
}

// The 3rd and the 5th always hold an attempt, so the streak is 3 when the 4th counts and 1 when it
// breaks the run.
TEST_F(HistoryStoreTest, TheStreakCountsOnlyDaysThatShowAnAttempt)
{
    // What the 4th holds, between attempts on the 3rd and the 5th (today).
    struct Case {
        const char *what;
        std::function<void(const QString &day)> fill;
        int streak;
    };
    // The fill functions capture nothing and so cannot reach the encoded record built further
    // down. They write an empty meta.json as a placeholder, which the loop fills in.
    const Case cases[] = {
        {"a readable attempt", [](const QString &day) { writeFileBytes(day + "/a_diary/meta.json", {}); }, 3},
        {"nothing", [](const QString &day) { QDir().mkpath(day); }, 1},
        {"a folder without meta.json", [](const QString &day) { QDir().mkpath(day + "/a_diary"); }, 1},
        {"a damaged meta.json", [](const QString &day) { writeFileBytes(day + "/a_diary/meta.json", "{\"id\":"); }, 1},
        {"a cut-short take",
         [](const QString &day) {
             writeFileBytes(day + "/a_diary/meta.json", {});
             // The marker file alone makes the difference here: the meta.json beside it becomes
             // readable like that of the first case, yet the day must not count.
             writeFileBytes(day + "/a_diary/" + HistoryStore::unfinishedMarker, {});
         },
         1},
        {"a damaged record beside a readable one",
         [](const QString &day) {
             writeFileBytes(day + "/a_diary/meta.json", "[]");
             writeFileBytes(day + "/b_diary/meta.json", {});
         },
         3},
    };
    // The same bytes serve for each placeholder, with a date on the 3rd although they end up in
    // the folder of the 4th. The expected 3 therefore also shows that the folder decides the day,
    // not the date inside.
    const QByteArray readable =
        RecordMeta(QStringLiteral("x"), ModuleKind::diary, utc("2025-03-03T04:00:00Z")).encode();
    for (const Case &c : cases) {
        // A new directory for each case keeps the 4th free of what an earlier case put there.
        QTemporaryDir dir;
        practiseOn(dir.path(), kShanghai, QStringLiteral("2025-03-03"));
        practiseOn(dir.path(), kShanghai, QStringLiteral("2025-03-05"));
        const QString day = dir.path() + QStringLiteral("/records/2025-03-04");
        c.fill(day);
        // The empty writes above stand for a readable record.
        for (const QString &record : QDir(day).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile meta(day + QLatin1Char('/') + record + QStringLiteral("/meta.json"));
            // Only files of zero length are filled, so the deliberately damaged ones keep their
            // content. The QFile closes at the end of each pass, which puts the bytes on disk
            // before the store reads them.
            if (meta.exists() && meta.size() == 0 && meta.open(QIODevice::WriteOnly))
                meta.write(readable);
        }
        const HistoryStore s(dir.path(), kShanghai);
        EXPECT_EQ(s.streak(utc("2025-03-05T04:00:00Z")), c.streak) << c.what;
        // The streak and the listing agree on the day.
        EXPECT_EQ(s.records(utc("2025-03-04T04:00:00Z")).isEmpty(), c.streak == 1) << c.what;
    }
}

TEST_F(HistoryStoreTest, ARecordDayFollowsTheStoreTimeZone)
{
    // 17:30Z is 01:30 on 5 March in Shanghai, so the record goes into the folder 2025-03-05. A UTC
    // store asked about the same instant looks for 2025-03-04 and finds nothing.
    const RecordEntry e = make(ModuleKind::readAloud, "2025-03-04T17:30:00Z");
    EXPECT_EQ(entryIDs(store().records(utc("2025-03-05T04:00:00Z"))), QStringList{e.id()});
    EXPECT_EQ(entryIDs(store(QTimeZone::utc()).records(utc("2025-03-04T17:30:00Z"))), QStringList())
        << "the UTC day 2025-03-04 has no folder";
}

TEST_F(HistoryStoreTest, ATakeIsListedOnlyOnceItIsFinished)
{
    const HistoryStore s = store();
    const RecordEntry kept = make(ModuleKind::diary, "2025-03-05T01:00:00Z");
    // beginTake() writes meta.json straight away, as the next check shows, so the presence of that
    // file is not enough for a take to be listed.
    const RecordEntry take = s.beginTake(ModuleKind::readAloud, utc("2025-03-05T02:00:00Z"));
    EXPECT_TRUE(QFile::exists(take.directory + QStringLiteral("/meta.json")));
    const QDateTime day = utc("2025-03-05T02:00:00Z");
    // The wide range takes the other listing path, the one keyed by day, which has to hide the
    // unfinished take just as the single-day query does.
    const QDateTime from = utc("1970-01-01T00:00:00Z"), to = utc("2100-01-01T00:00:00Z");
    // While recording, and after a crash that left it so, no listing shows it.
    EXPECT_EQ(s.records(day), QList<RecordEntry>{kept});
    EXPECT_EQ(s.records(from, to).value(QStringLiteral("2025-03-05")), QList<RecordEntry>{kept});

    RecordEntry done = take;
    done.meta.durationSeconds = 12;
    // Saving comes before finishing, so that the take already has its final duration when it first
    // becomes visible. In the other order a listing could still show the old one.
    s.save(done.meta, done.directory);
    s.finishTake(done);
    // Whole entries are compared, so this also checks that the saved 12 seconds were read back.
    // The kept record comes first because it is an hour older.
    EXPECT_EQ(s.records(day), (QList<RecordEntry>{kept, done}));
    EXPECT_EQ(s.records(from, to).value(QStringLiteral("2025-03-05")), (QList<RecordEntry>{kept, done}));
    // Finishing twice is harmless; a record made by create() needs no finishing.
    EXPECT_NO_THROW(s.finishTake(done));
    EXPECT_NO_THROW(s.finishTake(kept));
    EXPECT_EQ(s.records(day).size(), 2);
}

TEST_F(HistoryStoreTest, ADayWithOnlyACutShortTakeIsNoPracticeDay)
{
    const HistoryStore s = store();
    make(ModuleKind::diary, "2025-03-03T01:00:00Z");
    make(ModuleKind::diary, "2025-03-04T01:00:00Z");
    // The 5th holds nothing but a take a crash cut short.
    const RecordEntry cut = s.beginTake(ModuleKind::readAloud, utc("2025-03-05T02:00:00Z"));
    const QDateTime fifth = utc("2025-03-05T12:00:00Z");
    // Today has no attempt, so the run ending yesterday counts.
    EXPECT_EQ(s.streak(fifth), 2);

    // A kept attempt beside it makes the day count again.
    make(ModuleKind::diary, "2025-03-05T03:00:00Z");
    EXPECT_EQ(s.streak(fifth), 3);
    s.finishTake(cut);
    // The 5th now has two finished attempts and still adds one to the streak, since days are
    // counted and not records.
    EXPECT_EQ(s.streak(fifth), 3);
}

TEST_F(HistoryStoreTest, QueriesFromATaskOnTheOnlyThreadOfThePoolFinish)
{
    // The calendar and the history page run their scans as pool tasks.
    for (const char *iso : {"2025-03-03T01:00:00Z", "2025-03-04T01:00:00Z", "2025-03-05T01:00:00Z"})
        make(ModuleKind::readAloud, iso, NewsSource(QStringLiteral("题"), QString(), QStringLiteral("春眠不觉晓")));
    // The fields start at -1 so that a value that was never set differs from a real result, which
    // matters for migrated, where 0 is expected.
    struct Counts {
        qsizetype days = -1, byArticle = -1;
        int migrated = -1;
    };
    const HistoryStore s = store();
    // The records above have an empty link, so their key comes from the passage. The same inputs
    // are used here to build the key to search for.
    const QString key = NewsSource::articleKey(QString(), QStringLiteral("春眠不觉晓"));
    // The task takes up the only thread of the global pool. If a query queued more work there and
    // waited for it, that work could not start.
    QFuture<Counts> scan = QtConcurrent::run([&s, &key] {
        Counts c;
        c.days = s.records(utc("2025-03-01T00:00:00Z"), utc("2025-03-31T00:00:00Z")).size();
        c.byArticle = s.records(ModuleKind::readAloud, key).size();
        // Nothing is rewritten because the links are empty, but the migration still has to go
        // through the records on this thread.
        c.migrated = s.migrateLegacyBankLinks();
        return c;
    });
    // Waiting with a limit turns a stall into a failed test. result() blocks until the task is
    // done, so calling it first could hang the whole run.
    ASSERT_TRUE(test::waitUntil([&scan] { return scan.isFinished(); }, 60000)) << "the scan stalled the pool";
    const Counts c = scan.result();
    EXPECT_EQ(c.days, 3);
    EXPECT_EQ(c.byArticle, 3);
    EXPECT_EQ(c.migrated, 0);
}

TEST_F(HistoryStoreTest, FreshUserHasNothing)
{
    // This test calls no helper that makes records, so the final check proves that neither
    // building a store nor querying it creates the root folder.
    const HistoryStore s = store();
    EXPECT_TRUE(s.records(utc("1970-01-01T00:00:00Z"), utc("2100-01-01T00:00:00Z")).isEmpty());
    EXPECT_TRUE(s.records(utc("2025-03-05T00:00:00Z")).isEmpty());
    EXPECT_TRUE(s.allDays().isEmpty());
    EXPECT_EQ(s.streak(utc("2025-03-05T00:00:00Z")), 0);
    EXPECT_EQ(s.migrateLegacyBankLinks(), 0);
    EXPECT_TRUE(s.records(ModuleKind::readAloud, QStringLiteral("text:你好")).isEmpty());
    EXPECT_FALSE(QDir(root()).exists()) << "queries create nothing";
}

TEST_F(HistoryStoreTest, ArticleQueriesMatchModuleAndKeyNewestFirst)
{
    const NewsSource pasted(QStringLiteral("t"), QString(), QStringLiteral("你好"));
    // It has the same passage as the pasted text but also a link. The link then serves as the key,
    // so this article is not found under "text:你好".
    const NewsSource article(QStringLiteral("t"), QStringLiteral("https://news.example.cn/1"), QStringLiteral("你好"));
    // The three pasted records are made in the order 1st, 5th, 3rd, so the expected 5th, 3rd, 1st
    // is neither the order of creation nor its reverse.
    const RecordEntry a = make(ModuleKind::readAloud, "2025-03-01T02:00:00Z", pasted);
    const RecordEntry b = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z", pasted);
    const RecordEntry c = make(ModuleKind::readAloud, "2025-03-03T02:00:00Z", pasted);
    make(ModuleKind::retell, "2025-03-04T02:00:00Z", pasted);
    const RecordEntry linked = make(ModuleKind::readAloud, "2025-03-02T02:00:00Z", article);
    // A record without a source has no article key, so it must stay out of both readAloud results.
    make(ModuleKind::readAloud, "2025-03-02T03:00:00Z");

    const HistoryStore s = store();
    EXPECT_EQ(entryIDs(s.records(ModuleKind::readAloud, QStringLiteral("text:你好"))),
              (QStringList{b.id(), c.id(), a.id()}));
    EXPECT_EQ(entryIDs(s.records(ModuleKind::readAloud, QStringLiteral("https://news.example.cn/1"))),
              QStringList{linked.id()});
    EXPECT_EQ(s.records(ModuleKind::retell, QStringLiteral("text:你好")).size(), 1);
    // The key is compared as given: one trailing space is enough to find nothing.
    EXPECT_TRUE(s.records(ModuleKind::readAloud, QStringLiteral("text:你好 ")).isEmpty());
}

TEST_F(HistoryStoreTest, ArticleQueriesFindKeysWhateverTheirJsonSpelling)
{
    // Texts with characters JSON always escapes, and records written by hand
    // with the optional escapes, are found like any other.
    const NewsSource quoted(QStringLiteral("t"), QString(), QStringLiteral("他说：\"好\"\n\t再见\\"));
    const RecordEntry q = make(ModuleKind::readAloud, "2025-03-01T02:00:00Z", quoted);
    const QString day = root() + QStringLiteral("/records/2025-03-02/");
    writeFileBytes(day + QStringLiteral("2025-03-02T10-00-00_readAloud/meta.json"),
                   R"({"schemaVersion":1,"id":"2025-03-02T10-00-00_readAloud","module":"read\u0041loud",
                   "date":"2025-03-02T02:00:00Z","language":"zh","durationSeconds":1,"subScores":{},
                   "source":{"title":"t","link":"https:\/\/news.example.cn\/2","passage":"x"}})");
    writeFileBytes(day + QStringLiteral("2025-03-02T11-00-00_readAloud/meta.json"),
                   R"({"schemaVersion":1,"id":"2025-03-02T11-00-00_readAloud","module":"readAloud",
                   "date":"2025-03-02T03:00:00Z","language":"zh","durationSeconds":1,"subScores":{},
                   "source":{"title":"t","link":"","passage":"\u4f60\u597d"}})");
    // An unrelated record that none of the keys below may find.
    make(ModuleKind::readAloud, "2025-03-03T02:00:00Z",
         NewsSource(QStringLiteral("t"), QString(), QStringLiteral("别的")));

    const HistoryStore s = store();
    EXPECT_EQ(entryIDs(s.records(ModuleKind::readAloud, NewsSource::articleKey(QString(), quoted.passage))),
              QStringList{q.id()});
    EXPECT_EQ(entryIDs(s.records(ModuleKind::readAloud, QStringLiteral("https://news.example.cn/2"))),
              QStringList{QStringLiteral("2025-03-02T10-00-00_readAloud")});
    EXPECT_EQ(entryIDs(s.records(ModuleKind::readAloud, QStringLiteral("text:你好"))),
              QStringList{QStringLiteral("2025-03-02T11-00-00_readAloud")});
    EXPECT_TRUE(s.records(ModuleKind::retell, QStringLiteral("text:你好")).isEmpty());
    // "text:你" is only the beginning of an existing key. A match on part of the key would wrongly
    // return a record here.
    EXPECT_TRUE(s.records(ModuleKind::readAloud, QStringLiteral("text:你")).isEmpty());
}

TEST_F(HistoryStoreTest, DiaryRecordsGroupByComparisonKey)
{
    const HistoryStore s = store();
    // Sets the mode and style after create() and saves again, so the entry returned has the same
    // values as the file.
    const auto diary = [&](const char *iso, std::optional<SpeakMode> mode, std::optional<SpeakStyle> style) {
        RecordEntry e = s.create(ModuleKind::diary, utc(iso));
        e.meta.speakMode = mode;
        e.meta.speakStyle = style;
        s.save(e.meta, e.directory);
        return e;
    };
    const RecordEntry r1 = diary("2025-03-01T02:00:00Z", SpeakMode::report, SpeakStyle::reportReview);
    const RecordEntry r2 = diary("2025-03-02T02:00:00Z", SpeakMode::report, SpeakStyle::reportReview);
    // It shares the mode but not the style, so its key differs and it must be missing from the
    // reportReview group.
    diary("2025-03-02T03:00:00Z", SpeakMode::report, SpeakStyle::reportWork);
    const RecordEntry plain = diary("2025-03-03T02:00:00Z", std::nullopt, std::nullopt);
    // A retell record never counts, whatever its modes say.
    RecordEntry retell = s.create(ModuleKind::retell, utc("2025-03-04T02:00:00Z"));
    retell.meta.speakMode = SpeakMode::report;
    retell.meta.speakStyle = SpeakStyle::reportReview;
    s.save(retell.meta, retell.directory);

    // The key joins mode and style with a colon, and the newer record comes first.
    EXPECT_EQ(entryIDs(s.diaryRecords(QStringLiteral("report:reportReview"))), (QStringList{r2.id(), r1.id()}));
    // With neither mode nor style set, the key is plain "diary". The records that do have a mode
    // are not part of this group.
    EXPECT_EQ(entryIDs(s.diaryRecords(QStringLiteral("diary"))), QStringList{plain.id()});
    EXPECT_TRUE(s.diaryRecords(QStringLiteral("topic:")).isEmpty());
}

TEST_F(HistoryStoreTest, StreakCountsBackFromTodayOrYesterday)
{
    struct Case {
        QStringList days;
        int streak;
    };
    // Today is 5 March. The days 4 and 3 still give 2 because the run may end yesterday, while the
    // 3rd alone gives 0. In the fifth case the missing 3rd stops the count at 2, although two more
    // days lie before it.
    const Case cases[] = {
        {{"2025-03-05", "2025-03-04", "2025-03-03"}, 3},
        {{"2025-03-04", "2025-03-03"}, 2},
        {{"2025-03-05", "2025-03-03"}, 1},
        {{"2025-03-03"}, 0},
        {{"2025-03-05", "2025-03-04", "2025-03-02", "2025-03-01"}, 2},
        {{"2025-03-01", "2025-02-28", "2025-02-27"}, 0},
    };
    // 01:00 on 5 March in Shanghai, still 4 March in UTC.
    const QDateTime today = utc("2025-03-04T17:00:00Z");
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const QString &day : c.days)
            practiseOn(dir.path(), kShanghai, day);
        EXPECT_EQ(HistoryStore(dir.path(), kShanghai).streak(today), c.streak) << c.days.join(',').toStdString();
    }
    // In UTC the same instant is 4 March, so 5 March does not count yet.
    QTemporaryDir dir;
    for (const char *day : {"2025-03-05", "2025-03-03", "2025-03-02"})
        practiseOn(dir.path(), QTimeZone::utc(), QLatin1String(day));
    // Today, the 4th, has no attempt, so counting starts at the 3rd and takes in the 2nd. The 5th
    // lies in the future and neither adds to the run nor breaks it.
    EXPECT_EQ(HistoryStore(dir.path(), QTimeZone::utc()).streak(today), 2);
    // Across a month end and a leap day.
    QTemporaryDir leap;
    for (const char *day : {"2024-03-01", "2024-02-29", "2024-02-28"})
        practiseOn(leap.path(), QTimeZone::utc(), QLatin1String(day));
    // 1 March, 29 February and 28 February 2024 are consecutive, so stepping back has to follow
    // the calendar.
    EXPECT_EQ(HistoryStore(leap.path(), QTimeZone::utc()).streak(utc("2024-03-01T12:00:00Z")), 3);
}

TEST_F(HistoryStoreTest, LegacyBankLinksAreRewrittenOnce)
{
    // The surrounding blanks and line break are deliberate: the passage must come out of the
    // migration unchanged, and the expected hash is taken from this same text.
    const QString passage = QStringLiteral("  春眠不觉晓 \n");
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    struct Case {
        QString link;
        bool rewritten;
    };
    // A link is rewritten when a full UUID follows "bank:", in either letter case, with or without
    // an item and even after an extra slash. A UUID one character short, another name, the hashed
    // form and a web link stay as they are.
    const Case cases[] = {
        {QStringLiteral("bank:") + uuid + QStringLiteral("/item-7"), true},
        {QStringLiteral("bank:") + uuid.toLower() + QStringLiteral("/item-7"), true},
        {QStringLiteral("bank:") + uuid, true},
        {QStringLiteral("bank:/") + uuid + QStringLiteral("//x"), true},
        {QStringLiteral("bank:#0123456789abcdef"), false},
        {QStringLiteral("bank:tang-poems/item-7"), false},
        {QStringLiteral("bank:") + uuid.left(35) + QStringLiteral("/item"), false},
        {QStringLiteral("bank:"), false},
        {QStringLiteral("https://news.example.cn/") + uuid, false},
        {QString(), false},
    };
    QList<RecordEntry> entries;
    int hour = 0;
    for (const Case &c : cases) {
        // The hour is padded to two digits, giving 00:00Z to 09:00Z, which is 08:00 to 17:00 on 5
        // March in Shanghai. All the records thus share one day and sort in the order of the
        // cases, which the index in the checking loop depends on.
        const QByteArray iso = QStringLiteral("2025-03-05T%1:00:00Z").arg(hour++, 2, 10, QLatin1Char('0')).toLatin1();
        entries.append(make(ModuleKind::readAloud, iso.constData(),
                            NewsSource(QStringLiteral("题"), c.link, passage, QStringLiteral("https://a.cn/s.mp3"))));
    }
    // A record that cannot be read is left alone.
    writeFileBytes(root() + QStringLiteral("/records/2025-03-05/broken/meta.json"), "{");

    const HistoryStore s = store();
    EXPECT_EQ(s.migrateLegacyBankLinks(), 4);
    const QString hashed = QStringLiteral("bank:#") + BankItem::contentHash(passage);
    // The prefix "bank:#" has 6 characters and the hash 16, the same shape as the link in the
    // fifth case.
    EXPECT_EQ(hashed.size(), 6 + 16);
    const QList<RecordEntry> after = s.records(utc("2025-03-05T12:00:00Z"));
    // The broken record is not listed, so the sizes match. A mismatch has to stop the test here,
    // because the loop uses the same index for both lists and the cases.
    ASSERT_EQ(after.size(), entries.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        const NewsSource &source = *after[i].meta.source;
        EXPECT_EQ(source.link, cases[i].rewritten ? hashed : cases[i].link) << cases[i].link.toStdString();
        EXPECT_EQ(source.passage, passage);
        EXPECT_EQ(source.title, QStringLiteral("题"));
        EXPECT_EQ(source.audioURL, QStringLiteral("https://a.cn/s.mp3"));
        EXPECT_EQ(after[i].meta.id, entries[i].meta.id);
    }
    // The new links no longer have a UUID after "bank:", so a second run finds nothing to change.
    EXPECT_EQ(s.migrateLegacyBankLinks(), 0);
}

TEST_F(HistoryStoreTest, RemoveCleansUpTheDayFolderOnlyWhenNothingVisibleIsLeft)
{
    const HistoryStore s = store();
    const RecordEntry only = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z");
    // A hidden file is left in the day folder on purpose. It does not count as content, so it must
    // not keep the day alive and has to go with it.
    writeFileBytes(s.dayDirectory(only.meta.date) + QStringLiteral("/.DS_Store"), "x");
    // An extra file in the record folder shows that remove() takes the whole folder and not just
    // meta.json.
    writeFileBytes(only.directory + QStringLiteral("/audio.m4a"), "take");
    s.remove(only);
    EXPECT_FALSE(QFileInfo::exists(s.dayDirectory(only.meta.date)));
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/records")));

    const RecordEntry a = make(ModuleKind::readAloud, "2025-03-06T02:00:00Z");
    const RecordEntry b = make(ModuleKind::readAloud, "2025-03-06T03:00:00Z");
    // The other record of the 6th is still there, so this time only the folder of the removed
    // record may disappear.
    s.remove(a);
    EXPECT_FALSE(QFileInfo::exists(a.directory));
    EXPECT_EQ(entryIDs(s.records(a.meta.date)), QStringList{b.id()});

    // A record that is gone already cannot be removed again.
    EXPECT_THROW(s.remove(a), FileError);
}

TEST_F(HistoryStoreTest, RemoveRefusesFoldersThatAreNoRecordOfThisStore)
{
    const HistoryStore s = store();
    const RecordEntry e = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z");
    const QString outside = tmp.path() + QStringLiteral("/precious");
    writeFileBytes(outside + QStringLiteral("/keep.txt"), "x");
    // Besides plain folders outside or above a record, the list has paths that start inside the
    // store and climb out: the day folder followed by "/../../.." ends at the users folder.
    // Judging a path by how it begins would not be enough.
    const QStringList targets = {
        outside,
        root(),
        root() + QStringLiteral("/records"),
        s.dayDirectory(e.meta.date),
        s.dayDirectory(e.meta.date) + QStringLiteral("/.."),
        s.dayDirectory(e.meta.date) + QStringLiteral("/../../.."),
        root() + QStringLiteral("/records/../records/x/../../../precious"),
    };
    // The metadata is that of a real record each time, so the refusal has to come from the
    // directory.
    for (const QString &dir : targets)
        EXPECT_THROW(s.remove(RecordEntry(e.meta, dir)), FileError) << dir.toStdString();
    // Throwing alone would not show that nothing was deleted first, so both files are looked for
    // afterwards.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(e.directory + QStringLiteral("/meta.json")));
}

TEST_F(HistoryStoreTest, FilesOfARecordSaveAtomicallyAndLoadAsNoneWhenDamaged)
{
    const HistoryStore s = store();
    const RecordEntry e = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z");
    const QList<CharScore> scores{CharScore(QStringLiteral("你"), 90, CharStatus::ok, 0.1, 0.3),
                                  CharScore(QStringLiteral("，"), 0, CharStatus::skipped)};
    s.save(CharScore::listToJson(scores), QStringLiteral("scores.json"), e);
    // load() passes the parsed JSON to the given function and returns an optional, which is empty
    // when the file is missing or does not fit.
    EXPECT_EQ(s.load(QStringLiteral("scores.json"), e, CharScore::listFromJson), scores);
    s.save(QJsonObject{{QStringLiteral("url"), QStringLiteral("https://a.cn/x")}}, QStringLiteral("llm.json"), e);
    QFile llm(e.directory + QStringLiteral("/llm.json"));
    ASSERT_TRUE(llm.open(QIODevice::ReadOnly));
    // The slashes must be written plainly and not as "\/", so the bytes of the file are checked
    // and not the decoded value.
    EXPECT_TRUE(llm.readAll().contains("\"https://a.cn/x\""));

    s.saveText(QStringLiteral("今天很好。\n"), QStringLiteral("transcript.txt"), e);
    EXPECT_EQ(s.loadText(QStringLiteral("transcript.txt"), e), QStringLiteral("今天很好。\n"));
    // The second text is shorter than the first, so reading back exactly this text shows that the
    // file was replaced with no old bytes left at the end.
    s.saveText(QStringLiteral("改过了"), QStringLiteral("transcript.txt"), e);
    EXPECT_EQ(s.loadText(QStringLiteral("transcript.txt"), e), QStringLiteral("改过了"));

    EXPECT_FALSE(s.loadText(QStringLiteral("work.txt"), e));
    EXPECT_FALSE(s.loadJson(QStringLiteral("report.json"), e));
    // The bytes FF and FE cannot occur in UTF-8. Such a file loads as none, not as text with
    // replacement characters.
    writeFileBytes(e.directory + QStringLiteral("/bad.txt"), QByteArray("ok\xff\xfe", 4));
    EXPECT_FALSE(s.loadText(QStringLiteral("bad.txt"), e));
    writeFileBytes(e.directory + QStringLiteral("/report.json"), "{\"a\":");
    EXPECT_FALSE(s.loadJson(QStringLiteral("report.json"), e));
    // This is valid JSON but an object where a list of scores is expected, so it is the parsing
    // function and not the JSON reader that turns it down.
    writeFileBytes(e.directory + QStringLiteral("/wrong.json"), "{\"char\":1}");
    EXPECT_FALSE(s.load(QStringLiteral("wrong.json"), e, CharScore::listFromJson));

    // A file name must be a single plain name within the record folder. For other names, writing
    // throws while reading just gives none, as it does for a missing file.
    for (const char *bad : {"", ".", "..", "../meta.json", "a/b"}) {
        EXPECT_THROW(s.saveText(QStringLiteral("x"), QString::fromLatin1(bad), e), FileError) << bad;
        EXPECT_FALSE(s.loadText(QString::fromLatin1(bad), e)) << bad;
    }
    // Saving does not create a missing record folder, so a late save cannot bring back a record
    // that has been removed.
    RecordEntry gone(e.meta, tmp.path() + QStringLiteral("/missing/folder"));
    EXPECT_THROW(s.saveText(QStringLiteral("x"), QStringLiteral("work.txt"), gone), FileError);
}

TEST_F(HistoryStoreTest, AFailedDayFolderCleanUpDoesNotFailTheDelete)
{
    const HistoryStore s = store();
    const RecordEntry e = make(ModuleKind::retell, "2025-03-05T02:00:00Z");
    const QString day = s.dayDirectory(e.meta.date);
    {
        // The pinned entry keeps the day folder from being emptied. It is destroyed at the end of
        // this block, before the fixture's temporary directory is.
        test::UndeletableEntry pinned(day);
        // If the entry can be deleted after all, the day folder may disappear, and the check below
        // that it still exists would say nothing about the store.
        if (!pinned.works())
            GTEST_SKIP() << "this system lets every file be deleted";
        // The record itself goes even though its day folder cannot. What remains is a day folder
        // without records, and it lists as empty.
        EXPECT_NO_THROW(s.remove(e));
        EXPECT_FALSE(QFileInfo::exists(e.directory));
        EXPECT_TRUE(QFileInfo::exists(day));
        EXPECT_TRUE(s.records(e.meta.date).isEmpty());
    }
}

TEST_F(HistoryStoreTest, OnlyDateNamedDayFoldersAreDaysOfTheHistory)
{
    const NewsSource source{QStringLiteral("标题"), QStringLiteral("https://news.example/a"), QStringLiteral("正文"),
                            QString()};
    make(ModuleKind::readAloud, "2026-12-08T02:00:00Z", source);
    const RecordEntry kept = make(ModuleKind::readAloud, "2026-12-09T02:00:00Z", source);
    const QString records = root() + QStringLiteral("/records/");
    // Copies of a whole day under names that are no day strings, each
    // holding the valid record: a backup, names of the right length that are
    // no date, and digits that are not ASCII.
    const QStringList copies{QStringLiteral("2026-12-09.bak"), QStringLiteral("2026-12-1x"),
                             QStringLiteral("2026-13-01"),     QStringLiteral("2026-02-30"),
                             QStringLiteral("2026-12-１0"),    QStringLiteral("2026_12_10")};
    for (const QString &copy : copies) {
        // The record folder keeps its name and its valid meta.json, so only the name of the day
        // folder can keep a copy out of the results.
        const QString folder = records + copy + QLatin1Char('/') + QFileInfo(kept.directory).fileName();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(kept.directory + QStringLiteral("/meta.json"), folder + QStringLiteral("/meta.json")));
    }

    const HistoryStore s = store();
    const QStringList days{QStringLiteral("2026-12-08"), QStringLiteral("2026-12-09")};
    EXPECT_EQ(s.allDays(), days);
    // The range runs from 1 to 31 December in Shanghai. As text, "2026-12-09.bak" and "2026-12-1x"
    // sort between those two days, so comparing names with the ends of the range would let them
    // in.
    EXPECT_EQ(s.records(utc("2026-11-30T16:00:00Z"), utc("2026-12-31T10:00:00Z")).keys(), days);
    // The six copies hold the same article, so the result would be larger than 2 if this search
    // went into any of their folders.
    EXPECT_EQ(s.records(ModuleKind::readAloud, source.articleKey()).size(), 2);
    // 10 December (today) has no folder of its own: the run ends yesterday.
    EXPECT_EQ(s.streak(utc("2026-12-10T04:00:00Z")), 2);

    for (const QString &copy : copies)
        EXPECT_FALSE(HistoryStore::isDayName(copy)) << copy.toStdString();
    // Real dates pass, including a leap day and the first day of year 1. The leap day is the
    // counterpart to 30 February, which is refused above.
    for (const char *day : {"2026-12-09", "2024-02-29", "0001-01-01"})
        EXPECT_TRUE(HistoryStore::isDayName(QLatin1String(day))) << day;
}
