// The history's index is a derived file: whatever happened to the record
// folders since it was written, and whatever state it is in, a read of the
// history must give exactly what reading every day folder directly gives.
#include "storage/HistoryIndexFile.h"
#include "storage/HistoryStore.h"
#include "support/ConfigFixtures.h"
#include "support/SmallMachine.h"
#include "util/LarkError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace lark;
using lark::test::utc;
using lark::test::writeFileBytes;

namespace {

const QTimeZone kRecordZone("Asia/Shanghai");
const QDateTime kFrom = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
const QDateTime kTo = utc("2030-01-01T00:00:00Z");

// Sets the modification time of every file and folder under `dir` (and of
// `dir`) a minute back, as if the history had been written long ago: only
// then does the index trust what it notes of them.
void age(const QString &dir)
{
    const auto back = [](const QString &path) {
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
            << path.toStdString();
    };
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        back(it.next());
    back(dir);
}

std::string describe(const QList<RecordEntry> &entries)
{
    std::string out;
    for (const RecordEntry &e : entries)
        out += e.directory.toStdString() + " " + QString::number(e.meta.totalScore.value_or(-1)).toStdString() + "\n";
    return out;
}

class HistoryIndexFileTest : public ::testing::Test {
public: // the table of changes below works on the fixture
    test::OneThreadGlobalPool onePool;
    QTemporaryDir tmp;
    QString root() const { return tmp.path() + QStringLiteral("/users/小明"); }
    QString records() const { return root() + QStringLiteral("/records"); }
    QString indexPath() const { return records() + u'/' + historyIndexFile::fileName; }
    HistoryStore store() const { return HistoryStore(root(), kRecordZone); }

    RecordEntry make(ModuleKind module, const char *iso, double score)
    {
        const HistoryStore s = store();
        RecordEntry e = s.create(module, utc(iso));
        e.meta.totalScore = score;
        e.meta.source = NewsSource(QStringLiteral("春天"), QString(), QStringLiteral("春天来了。"));
        s.save(e.meta, e.directory);
        return e;
    }

    // Three days of three records each, written long ago.
    QList<RecordEntry> history()
    {
        QList<RecordEntry> made;
        for (const char *day : {"2025-03-01", "2025-03-02", "2025-03-04"})
            for (int hour : {2, 5, 9}) {
                const QByteArray iso = QByteArray(day) + QByteArray("T0") + QByteArray::number(hour) + ":00:00Z";
                made.append(make(ModuleKind(hour % 3), iso.constData(), 50 + hour));
            }
        age(records());
        return made;
    }

    // What reading every day folder directly gives, in the order of the days.
    QList<RecordEntry> direct() const
    {
        QList<RecordEntry> out;
        const HistoryStore s = store();
        for (const QString &day : s.allDays())
            out.append(s.records(QDateTime(QDate::fromString(day, Qt::ISODate), QTime(12, 0), kRecordZone)));
        return out;
    }

    QList<RecordEntry> throughIndex() const
    {
        QList<RecordEntry> out;
        const QMap<QString, QList<RecordEntry>> days = store().records(kFrom, kTo);
        for (const QList<RecordEntry> &day : days)
            out.append(day);
        return out;
    }

    // The index's day as it is on disk.
    std::optional<historyIndexFile::Day> indexedDay(const QString &day) const
    {
        const historyIndexFile::Blocks blocks = historyIndexFile::read(records());
        if (!blocks.contains(day))
            return std::nullopt;
        return historyIndexFile::decodeDay(blocks.value(day));
    }
};

void rewriteInPlace(const QString &path, const std::function<void(QByteArray &)> &change, bool keepTime)
{
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray was = bytes;
    change(bytes);
    ASSERT_NE(bytes, was);
    ASSERT_EQ(bytes.size(), was.size());
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.resize(bytes.size()));
    f.close();
    if (keepTime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
}

struct Change {
    const char *name;
    std::function<void(HistoryIndexFileTest &, const QList<RecordEntry> &)> apply;
};

} // namespace

// Each change is made after a read wrote the index and the history had
// settled; the next read must see it.
TEST_F(HistoryIndexFileTest, AReadThroughTheIndexSeesEveryChangeOfTheFolders)
{
    const QList<Change> changes = {
        {"a record saved again with another score",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &made) {
             RecordMeta m = made[1].meta;
             m.totalScore = 12;
             t.store().save(m, made[1].directory);
         }},
        {"meta.json edited in place, same size, same modification time",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             rewriteInPlace(
                 made[4].directory + QStringLiteral("/meta.json"),
                 [](QByteArray &b) { b.replace("\"totalScore\": 55", "\"totalScore\": 44"); }, true);
         }},
        {"meta.json edited in place, same size",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             rewriteInPlace(
                 made[4].directory + QStringLiteral("/meta.json"),
                 [](QByteArray &b) { b.replace("\"totalScore\": 55", "\"totalScore\": 33"); }, false);
         }},
        {"meta.json removed",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QFile::remove(made[0].directory + QStringLiteral("/meta.json")));
         }},
        {"meta.json damaged",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             writeFileBytes(made[8].directory + QStringLiteral("/meta.json"), "{\"id\": ");
         }},
        {"meta.json a link to another record's",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             const QString meta = made[2].directory + QStringLiteral("/meta.json");
             ASSERT_TRUE(QFile::remove(meta));
             ASSERT_TRUE(QFile::link(made[3].directory + QStringLiteral("/meta.json"), meta));
         }},
        {"a take begun in a record's folder",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             writeFileBytes(made[5].directory + u'/' + HistoryStore::unfinishedMarker, "");
         }},
        {"a take begun and finished on a listed day",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             const HistoryStore s = t.store();
             const RecordEntry begun = s.beginTake(ModuleKind::retell, utc("2025-03-02T07:00:00Z"));
             age(t.records());
             EXPECT_EQ(t.throughIndex().size(), 9);
             s.finishTake(begun);
         }},
        {"a record made on a listed day",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             t.make(ModuleKind::diary, "2025-03-04T11:00:00Z", 99);
         }},
        {"a record removed",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &made) { t.store().remove(made[7]); }},
        {"a record folder renamed",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QDir().rename(made[3].directory, made[3].directory + QStringLiteral("-b")));
         }},
        {"a day folder removed",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             ASSERT_TRUE(QDir(t.records() + QStringLiteral("/2025-03-02")).removeRecursively());
         }},
        {"a new day", [](HistoryIndexFileTest &t,
                         const QList<RecordEntry> &) { t.make(ModuleKind::retell, "2025-03-09T01:00:00Z", 70); }},
        {"the index cut short",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &made) {
             t.store().remove(made[0]);
             ASSERT_TRUE(QFile::resize(t.indexPath(), QFileInfo(t.indexPath()).size() / 2));
         }},
        {"the index replaced by other bytes",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &made) {
             t.store().remove(made[0]);
             writeFileBytes(t.indexPath(), QByteArray(4096, 'x'));
         }},
        {"the index emptied",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) { writeFileBytes(t.indexPath(), QByteArray()); }},
        {"the index a folder",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             ASSERT_TRUE(QFile::remove(t.indexPath()));
             ASSERT_TRUE(QDir().mkdir(t.indexPath()));
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(QDir(root()).removeRecursively());
        const QList<RecordEntry> made = history();
        ASSERT_EQ(throughIndex(), direct()) << describe(throughIndex());
        ASSERT_TRUE(QFileInfo::exists(indexPath()));
        age(records());

        change.apply(*this, made);
        const QList<RecordEntry> want = direct();
        EXPECT_EQ(throughIndex(), want) << "got:\n" << describe(throughIndex()) << "want:\n" << describe(want);
        // And again, from the index that read wrote.
        age(records());
        EXPECT_EQ(throughIndex(), want);
    }
}

// The streak asks the index whether a day shows an attempt; whatever changed
// behind its back, it must count the days that reading each folder shows an
// attempt on, back from today or yesterday.
TEST_F(HistoryIndexFileTest, TheStreakThroughTheIndexIsTheStreakOfTheFolders)
{
    const QDateTime today = utc("2025-03-07T04:00:00Z"); // noon in Shanghai
    // Counted from reading each day's folder directly.
    const auto directStreak = [this, &today] {
        const HistoryStore s = store();
        const auto shows = [&s](const QDate &d) {
            return !s.records(QDateTime(d, QTime(12, 0), kRecordZone)).isEmpty();
        };
        QDate d = today.toTimeZone(kRecordZone).date();
        if (!shows(d))
            d = d.addDays(-1);
        int n = 0;
        for (; shows(d); d = d.addDays(-1))
            ++n;
        return n;
    };
    // One record a day from the 1st to the 7th (today), two on the 4th:
    // made[0] … made[2] the 1st to the 3rd, made[3] and made[4] the 4th,
    // made[5] the 5th, made[6] the 6th, made[7] today.
    const auto fill = [this] {
        QList<RecordEntry> made;
        for (const char *iso :
             {"2025-03-01T02:00:00Z", "2025-03-02T02:00:00Z", "2025-03-03T02:00:00Z", "2025-03-04T02:00:00Z",
              "2025-03-04T06:00:00Z", "2025-03-05T02:00:00Z", "2025-03-06T02:00:00Z", "2025-03-07T02:00:00Z"})
            made.append(make(ModuleKind::readAloud, iso, 70));
        return made;
    };
    const auto damage = [](const RecordEntry &e) {
        rewriteInPlace(
            e.directory + QStringLiteral("/meta.json"), [](QByteArray &b) { b[0] = '['; }, true);
    };
    struct Case {
        const char *name;
        std::function<void(HistoryIndexFileTest &, const QList<RecordEntry> &)> apply;
        int streak;
    };
    const QList<Case> cases = {
        {"nothing changed", [](HistoryIndexFileTest &, const QList<RecordEntry> &) {}, 7},
        {"today's record removed, its empty day folder left",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QDir(made[7].directory).removeRecursively());
         },
         6},
        {"today's folder removed",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             ASSERT_TRUE(QDir(t.records() + QStringLiteral("/2025-03-07")).removeRecursively());
         },
         6},
        {"today's meta.json damaged in place, same size and time",
         [&damage](HistoryIndexFileTest &, const QList<RecordEntry> &made) { damage(made[7]); }, 6},
        {"a take begun in today's only record folder",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             writeFileBytes(made[7].directory + u'/' + HistoryStore::unfinishedMarker, "");
         },
         6},
        {"a take begun today beside the record",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             t.store().beginTake(ModuleKind::retell, utc("2025-03-07T03:00:00Z"));
         },
         7},
        {"yesterday's only meta.json removed: a gap",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QFile::remove(made[6].directory + QStringLiteral("/meta.json")));
         },
         1},
        {"today and yesterday empty",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QDir(made[6].directory).removeRecursively());
             ASSERT_TRUE(QDir(made[7].directory).removeRecursively());
         },
         0},
        {"the 5th's folder removed: a gap",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             ASSERT_TRUE(QDir(t.records() + QStringLiteral("/2025-03-05")).removeRecursively());
         },
         2},
        {"one of two records of the 4th damaged",
         [&damage](HistoryIndexFileTest &, const QList<RecordEntry> &made) { damage(made[3]); }, 7},
        {"both records of the 4th damaged",
         [&damage](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             damage(made[3]);
             damage(made[4]);
         },
         3},
        {"the 3rd's record folder renamed",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QDir().rename(made[2].directory, made[2].directory + QStringLiteral("-b")));
         },
         7},
        {"the 3rd's meta.json a link to the 2nd's",
         [](HistoryIndexFileTest &, const QList<RecordEntry> &made) {
             const QString meta = made[2].directory + QStringLiteral("/meta.json");
             ASSERT_TRUE(QFile::remove(meta));
             ASSERT_TRUE(QFile::link(made[1].directory + QStringLiteral("/meta.json"), meta));
         },
         7},
        {"a day before the 1st made",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &) {
             t.make(ModuleKind::diary, "2025-02-28T02:00:00Z", 1);
         },
         8},
        {"the index replaced by other bytes",
         [](HistoryIndexFileTest &t, const QList<RecordEntry> &made) {
             ASSERT_TRUE(QDir(made[5].directory).removeRecursively());
             writeFileBytes(t.indexPath(), QByteArray(4096, 'x'));
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(root()).removeRecursively());
        const QList<RecordEntry> made = fill();
        age(records());
        // The index as a listing of the whole history leaves it, trusted.
        ASSERT_EQ(throughIndex().size(), made.size());
        age(records());
        ASSERT_EQ(store().streak(today), 7);

        c.apply(*this, made);
        EXPECT_EQ(directStreak(), c.streak) << "the case itself";
        EXPECT_EQ(store().streak(today), c.streak);
        // And once the change has settled.
        age(records());
        EXPECT_EQ(store().streak(today), c.streak);
        // And from the index a listing of the changed history wrote.
        (void)throughIndex();
        age(records());
        EXPECT_EQ(store().streak(today), c.streak);
    }
}

// The streak remembers which record showed each day, between calls and
// between users; nothing it remembers may outlive a change of the folders.
TEST_F(HistoryIndexFileTest, TheStreakAskedAgainSeesEveryChangeSinceItLastCounted)
{
    const QDateTime today = utc("2025-03-07T04:00:00Z"); // noon in Shanghai
    const RecordEntry dayBefore = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z", 70);
    const RecordEntry yesterday = make(ModuleKind::retell, "2025-03-06T02:00:00Z", 70);
    const RecordEntry todays = make(ModuleKind::diary, "2025-03-07T02:00:00Z", 70);
    // No index: every day is read from its folder.
    ASSERT_FALSE(QFile::exists(indexPath()));
    age(records());
    const HistoryStore other(tmp.path() + QStringLiteral("/users/小红"), kRecordZone);
    (void)other.create(ModuleKind::readAloud, utc("2025-03-07T01:00:00Z"));
    age(other.root() + QStringLiteral("/records"));
    const QString marker = todays.directory + u'/' + HistoryStore::unfinishedMarker;
    struct Step {
        const char *what;
        std::function<void()> change;
        int streak;
    };
    const QList<Step> steps = {
        {"as written", [] {}, 3},
        {"yesterday's meta.json damaged in place, same size and time",
         [&] {
             rewriteInPlace(
                 yesterday.directory + QStringLiteral("/meta.json"), [](QByteArray &b) { b[0] = '['; }, true);
         },
         1},
        {"a take marker put into today's record", [&] { writeFileBytes(marker, ""); }, 0},
        {"the marker gone again", [&] { ASSERT_TRUE(QFile::remove(marker)); }, 1},
        {"a readable record added yesterday beside the damaged one",
         [&] { (void)make(ModuleKind::readAloud, "2025-03-06T03:00:00Z", 80); }, 3},
        {"the day before's record folder copied over itself (another file, the same bytes)",
         [&] {
             const QString meta = dayBefore.directory + QStringLiteral("/meta.json");
             QFile f(meta);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray bytes = f.readAll();
             f.close();
             ASSERT_TRUE(QFile::remove(meta));
             writeFileBytes(meta, bytes);
         },
         3},
        {"the day before's folder removed", [&] { ASSERT_TRUE(QDir(dayBefore.directory).removeRecursively()); }, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Right after the change, with what the last count noted; and once
        // the change has settled. Each round ends with a count of this
        // history, which the next step's first count starts from.
        for (int settled = 0; settled < 2; ++settled) {
            if (settled)
                age(records());
            EXPECT_EQ(store().streak(today), step.streak);
            EXPECT_EQ(store().streak(today), step.streak);
            // Another user's history asked in between changes nothing of either.
            EXPECT_EQ(other.streak(today), 1);
            EXPECT_EQ(store().streak(today), step.streak);
        }
    }
}

TEST_F(HistoryIndexFileTest, TheQueriesOverAllAttemptsAnswerAsTheDirectReads)
{
    const QList<RecordEntry> made = history();
    ASSERT_EQ(throughIndex(), direct());
    ASSERT_EQ(made[2].meta.module, ModuleKind::readAloud);
    RecordMeta m = made[2].meta;
    m.source->link = QStringLiteral("https://news.example.cn/1");
    store().save(m, made[2].directory);

    const QList<RecordEntry> readAloud =
        store().records(ModuleKind::readAloud, NewsSource::articleKey(QString(), QStringLiteral("春天来了。")));
    QList<RecordEntry> want;
    for (const RecordEntry &e : direct())
        if (e.meta.module == ModuleKind::readAloud && e.meta.source->link.isEmpty())
            want.prepend(e);
    EXPECT_EQ(readAloud.size(), 2);
    EXPECT_EQ(readAloud, want);
    ASSERT_EQ(store().records(ModuleKind::readAloud, QStringLiteral("https://news.example.cn/1")).size(), 1);
    EXPECT_EQ(store().diaryRecords(QStringLiteral("diary")).size(), 6);
}

// A file written moments ago could be written again within the same tick of
// the file system's clock, its stamp unchanged: the index notes no stamp for
// it, and it is read again until it is old.
TEST_F(HistoryIndexFileTest, FreshFilesAreReadAgainUntilTheyAreOld)
{
    const RecordEntry e = make(ModuleKind::readAloud, "2025-03-01T02:00:00Z", 80);
    const QString day = QStringLiteral("2025-03-01");
    ASSERT_EQ(throughIndex().size(), 1);
    std::optional<historyIndexFile::Day> indexed = indexedDay(day);
    ASSERT_TRUE(indexed);
    EXPECT_FALSE(indexed->stamp.isSet());
    ASSERT_EQ(indexed->entries.size(), 1);
    EXPECT_FALSE(indexed->entries[0].stamp.isSet());

    // The same bytes, the same time: only a read of the file sees the change.
    rewriteInPlace(
        e.directory + QStringLiteral("/meta.json"),
        [](QByteArray &b) { b.replace("\"totalScore\": 80", "\"totalScore\": 81"); }, true);
    ASSERT_EQ(throughIndex().size(), 1);
    EXPECT_EQ(throughIndex()[0].meta.totalScore, 81);

    age(records());
    ASSERT_EQ(throughIndex().size(), 1);
    indexed = indexedDay(day);
    ASSERT_TRUE(indexed);
    EXPECT_TRUE(indexed->stamp.isSet());
    ASSERT_EQ(indexed->entries.size(), 1);
    EXPECT_TRUE(indexed->entries[0].stamp.isSet());
    ASSERT_TRUE(indexed->entries[0].meta);
    EXPECT_EQ(indexed->entries[0].meta->totalScore, 81);
}

// A read of some days leaves the index's other days as they were; a read of
// all days drops the days that are gone.
TEST_F(HistoryIndexFileTest, ARangeReadKeepsTheOtherDaysOfTheIndex)
{
    history();
    ASSERT_EQ(throughIndex().size(), 9);
    ASSERT_TRUE(QDir(records() + QStringLiteral("/2025-03-01")).removeRecursively());
    make(ModuleKind::diary, "2025-03-04T11:00:00Z", 99);

    const QMap<QString, QList<RecordEntry>> lastDays =
        store().records(utc("2025-03-02T00:00:00Z"), utc("2025-03-05T00:00:00Z"));
    EXPECT_EQ(lastDays.keys(), QStringList({QStringLiteral("2025-03-02"), QStringLiteral("2025-03-04")}));
    EXPECT_EQ(lastDays.value(QStringLiteral("2025-03-04")).size(), 4);
    EXPECT_TRUE(indexedDay(QStringLiteral("2025-03-01")));
    ASSERT_TRUE(indexedDay(QStringLiteral("2025-03-04")));
    EXPECT_EQ(indexedDay(QStringLiteral("2025-03-04"))->entries.size(), 4);

    // Once the new record is noted for good, the only news left for the
    // index is the day that went.
    age(records());
    (void)store().records(utc("2025-03-02T00:00:00Z"), utc("2025-03-05T00:00:00Z"));
    ASSERT_TRUE(indexedDay(QStringLiteral("2025-03-04")));
    ASSERT_TRUE(indexedDay(QStringLiteral("2025-03-04"))->entries.last().stamp.isSet());
    EXPECT_EQ(throughIndex(), direct());
    EXPECT_FALSE(indexedDay(QStringLiteral("2025-03-01")));
}

TEST_F(HistoryIndexFileTest, AReadMakesNoRecordsFolderAndClearsOnlyDeadWritersTemporaries)
{
    EXPECT_TRUE(store().records(kFrom, kTo).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records()));

    history();
    // A process that has ended: its pid is free.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(60'000));
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 0x7ffffff0;
    const QString dead = records() + QStringLiteral("/.index.%1-7f.tmp").arg(deadPid);
    const QString ours = records() + QStringLiteral("/.index.%1-1.tmp").arg(::getpid());
    const QString notOne = records() + QStringLiteral("/.index.tmp");
    // Left by an earlier process that had this process's pid, long ago.
    const QString stale = records() + QStringLiteral("/.index.%1-2.tmp").arg(::getpid());
    for (const QString &path : {dead, ours, notOne, stale})
        writeFileBytes(path, "half");
    timespec longAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), longAgo, 0), 0);
    if (::kill(pid_t(deadPid), 0) == 0)
        GTEST_SKIP() << "the pid was taken again";

    EXPECT_EQ(throughIndex(), direct());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(ours)); // another thread of this process may be writing it
    EXPECT_TRUE(QFileInfo::exists(notOne));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(historyIndexFile::read(records()).size() == 3);
}

namespace {

RecordMeta everyField()
{
    RecordMeta m(QStringLiteral("2025-03-01T10-00-00_diary-2"), ModuleKind::diary, utc("2025-03-01T02:00:00Z"));
    m.schemaVersion = 3;
    m.language = QStringLiteral("zh-Hans");
    m.parentID = QStringLiteral("2025-03-01T09-00-00_readAloud");
    m.retellMode = retellMode::allCases().last();
    m.speakMode = speakMode::allCases().last();
    m.speakStyle = speakStyle::allCases().last();
    m.topic = QStringLiteral("我的家乡 🏡");
    m.durationSeconds = 61.25;
    m.totalScore = 0;
    m.subScores = {{QStringLiteral("流利度"), 71.5}, {QString(), -0.0}, {QStringLiteral("准确"), 1e-9}};
    m.source = NewsSource(QStringLiteral("标题"), QStringLiteral("bank:#abc"), QStringLiteral("正文\n第二行\0尾"),
                          QStringLiteral("https://example.cn/a.mp3"));
    m.asrModel = QStringLiteral("asr");
    m.scoringEngine = QString();
    m.gopModel = QStringLiteral("gop");
    m.llmModel = QStringLiteral("llm");
    m.promptHash = QStringLiteral("0123456789abcdef");
    return m;
}

} // namespace

TEST(HistoryIndexFileFormat, EveryFieldOfARecordComesBackAsTheRecordsOwnDecodingGivesIt)
{
    historyIndexFile::Day day;
    day.stamp = {10, 11, 12, 13, 14};
    const RecordMeta full = everyField();
    const RecordMeta bare(QStringLiteral("x"), ModuleKind::readAloud, utc("1970-01-01T00:00:00Z"));
    day.entries = {{"a", {1, 2, 3, 4, 5}, full}, {"b", {}, std::nullopt}, {"\xff\xfe name", {6, 7, 8, 9, 10}, bare}};
    const historyIndexFile::Day back = historyIndexFile::decodeDay(historyIndexFile::encodeDay(day));
    EXPECT_EQ(back, day);
    // The same value, in the same form, as the stored file gives.
    const RecordMeta fromFile = RecordMeta::decode(full.encode());
    EXPECT_EQ(*back.entries[0].meta, fromFile);
    EXPECT_EQ(back.entries[0].meta->date.timeSpec(), fromFile.date.timeSpec());

    const historyIndexFile::Blocks blocks = {{QStringLiteral("2025-03-01"), historyIndexFile::encodeDay(day)},
                                             {QStringLiteral("2025-03-02"), QByteArray()}};
    EXPECT_EQ(historyIndexFile::decodeFile(historyIndexFile::encodeFile(blocks)), blocks);
}

TEST(HistoryIndexFileFormat, DamageAnywhereIsRefusedWithoutACrash)
{
    historyIndexFile::Day day;
    day.stamp = {10, 11, 12, 13, 14};
    day.entries = {{"a", {1, 2, 3, 4, 5}, everyField()}};
    const QByteArray block = historyIndexFile::encodeDay(day);
    // Every shorter block and every block with one more byte is damaged.
    for (qsizetype n = 0; n < block.size(); ++n)
        EXPECT_THROW(historyIndexFile::decodeDay(block.left(n)), DecodeError) << n;
    EXPECT_THROW(historyIndexFile::decodeDay(block + 'x'), DecodeError);

    const QByteArray file = historyIndexFile::encodeFile({{QStringLiteral("2025-03-01"), block}});
    for (qsizetype n = 0; n < file.size(); ++n)
        EXPECT_TRUE(historyIndexFile::decodeFile(file.left(n)).isEmpty()) << n;
    QByteArray otherVersion = file;
    otherVersion[4] = char(otherVersion[4] + 1);
    EXPECT_TRUE(historyIndexFile::decodeFile(otherVersion).isEmpty());

    // Single values out of their range: a case past the last, a number that
    // is no number, a count larger than the block.
    const auto withByteAt = [&block](qsizetype at, char value) {
        QByteArray b = block;
        b[at] = value;
        return b;
    };
    // The day's stamp, the count, the name "a", its stamp and the flag of a
    // record; then the record's schema version and its id of 27 characters.
    const qsizetype flag = 5 * 8 + 4 + (4 + 1) + 5 * 8;
    const qsizetype module = flag + 1 + 8 + (4 + 2 * 27);
    ASSERT_EQ(historyIndexFile::decodeDay(withByteAt(module, char(0))).entries[0].meta->module, ModuleKind::readAloud);
    EXPECT_THROW(historyIndexFile::decodeDay(withByteAt(module, char(7))), DecodeError);
    EXPECT_THROW(historyIndexFile::decodeDay(withByteAt(5 * 8, char(0xff))), DecodeError);
    EXPECT_THROW(historyIndexFile::decodeDay(withByteAt(flag, char(2))), DecodeError);

    historyIndexFile::Day nan = day;
    nan.entries[0].meta->durationSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(historyIndexFile::decodeDay(historyIndexFile::encodeDay(nan)), DecodeError);
}
