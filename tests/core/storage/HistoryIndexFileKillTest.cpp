// The history's index against a process killed at any instant: whatever a
// kill leaves (a temporary index cut short, an index older than the folders,
// a take begun and never finished), the next read of the whole history gives
// exactly what the day folders hold, read one by one without the index, and
// leaves an index that decodes and no temporary behind. So does a read after
// the index itself was damaged.
#include "storage/HistoryIndexFile.h"
#include "storage/HistoryStore.h"
#include "support/ConfigFixtures.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <time.h>

using namespace lark;
using lark::test::waitUntil;
using lark::test::writeFileBytes;

namespace {

using History = QMap<QString, QList<RecordEntry>>;

// The span of days the child's changes fall on (it uses the same).
const QDateTime kIndexFirstDay = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
constexpr int kIndexDays = 120;

// Each day's records in the order of their folders: two reads list records
// of the same second in whatever order they found them.
History byFolder(History history)
{
    for (QList<RecordEntry> &day : history)
        std::sort(day.begin(), day.end(),
                  [](const RecordEntry &a, const RecordEntry &b) { return a.directory < b.directory; });
    return history;
}

// What one answer lacks, adds or holds otherwise than another, by folder; empty
// when they are the same.
QString historyDifference(const History &want, const History &got)
{
    QHash<QString, RecordEntry> wanted;
    QHash<QString, RecordEntry> gotten;
    QStringList out;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        for (const RecordEntry &e : it.value())
            wanted.insert(e.directory, e);
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (!want.contains(it.key()))
            out << QStringLiteral("extra day %1").arg(it.key());
        for (const RecordEntry &e : it.value()) {
            if (gotten.contains(e.directory))
                out << QStringLiteral("listed twice: %1").arg(e.directory);
            gotten.insert(e.directory, e);
            const auto w = wanted.constFind(e.directory);
            if (w == wanted.cend())
                out << QStringLiteral("extra: %1").arg(e.directory);
            else if (!(*w == e))
                out << QStringLiteral("other values: %1").arg(e.directory);
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (!gotten.contains(it.key()))
            out << QStringLiteral("missing: %1").arg(it.key());
    if (out.isEmpty() && !(byFolder(want) == byFolder(got)))
        out << QStringLiteral("the same records under other days or in another order");
    out.sort();
    if (out.size() > 12)
        out = out.mid(0, 12) << QStringLiteral("… %1 differences in all").arg(out.size());
    return out.join(QLatin1Char('\n'));
}

// Modification times an hour back, so that the index trusts the stamps at
// once (it does not keep a stamp of something modified moments ago).
void ageEntry(const QString &path)
{
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

class HistoryIndexFileKillTest : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString user = tmp.path() + QStringLiteral("/users/小明");
    QString recordsPath = user + QStringLiteral("/records");
    HistoryStore store{user, QTimeZone::utc()};

    // The truth: each day folder read directly, without the index.
    History direct() const
    {
        History out;
        for (const QString &day : store.allDays()) {
            const QDateTime noon(QDate::fromString(day, Qt::ISODate), QTime(12, 0), QTimeZone::utc());
            QList<RecordEntry> records = store.records(noon);
            if (!records.isEmpty())
                out.insert(day, std::move(records));
        }
        return byFolder(out);
    }
    // The whole history through the index.
    History whole() const { return byFolder(store.records(kIndexFirstDay.addYears(-20), kIndexFirstDay.addYears(20))); }
    QString indexPath() const { return recordsPath + QLatin1Char('/') + historyIndexFile::fileName; }
    QStringList temporaries() const
    {
        return QDir(recordsPath)
            .entryList({historyIndexFile::fileName + QStringLiteral(".*.tmp")},
                       QDir::Files | QDir::Hidden | QDir::System);
    }

    // A history of `perDay` records on each of `days` days, written as files
    // with old times, plus on some days what the listings leave out: a take
    // begun and never finished, a folder without "meta.json", one whose
    // "meta.json" does not decode.
    void fill(int days, int perDay)
    {
        const QList<ModuleKind> &modules = moduleKind::allCases();
        for (int d = 0; d < days; ++d) {
            const QDateTime day = kIndexFirstDay.addDays(d);
            const QString dayPath = store.dayDirectory(day);
            QStringList folders;
            for (int i = 0; i < perDay + 3; ++i) {
                const ModuleKind module = modules[(d + i) % modules.size()];
                const QDateTime at = day.addSecs(600 + i * 601);
                const QString name =
                    HistoryStore::timeString(at, QTimeZone::utc()) + QLatin1Char('_') + moduleKind::rawValue(module);
                const QString folder = dayPath + QLatin1Char('/') + name;
                RecordMeta meta(name, module, at);
                meta.durationSeconds = 12.5 + i;
                meta.totalScore = 10 + (d * 7 + i) % 90; // two digits, as the child's corrections
                meta.subScores.insert(QStringLiteral("准确度"), i);
                if (i % 2 == 0)
                    meta.source =
                        NewsSource(QStringLiteral("第%1天的新闻").arg(d), QStringLiteral("https://news.example/a"),
                                   QStringLiteral("今天天气很好，我们去公园散步。"));
                if (i < perDay) {
                    writeFileBytes(folder + QStringLiteral("/meta.json"), meta.encode());
                } else if (d % 10 != 0) {
                    continue;
                } else if (i == perDay) { // a take a crash cut short
                    writeFileBytes(folder + QStringLiteral("/meta.json"), meta.encode());
                    writeFileBytes(folder + QLatin1Char('/') + HistoryStore::unfinishedMarker, {});
                } else if (i == perDay + 1) { // no "meta.json" at all
                    writeFileBytes(folder + QStringLiteral("/transcript.txt"), "今天");
                } else { // a "meta.json" cut short
                    writeFileBytes(folder + QStringLiteral("/meta.json"), meta.encode().left(40));
                }
                folders << folder;
            }
            for (const QString &folder : folders) {
                for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                    ageEntry(folder + QLatin1Char('/') + file);
                ageEntry(folder);
            }
            ageEntry(dayPath);
        }
    }

    // What a read must leave whatever came before it: the answer of the
    // folders themselves, the same again, no temporary index, an index that
    // decodes; and the same answer once the index is damaged.
    void checkReads(std::mt19937 &random, int round)
    {
        const History truth = direct();
        const History got = whole();
        EXPECT_EQ(historyDifference(truth, got), QString());
        for (const QList<RecordEntry> &day : got)
            for (const RecordEntry &e : day)
                EXPECT_FALSE(QFileInfo::exists(e.directory + QLatin1Char('/') + HistoryStore::unfinishedMarker))
                    << "a take being recorded is listed: " << e.directory.toStdString();
        EXPECT_EQ(historyDifference(truth, whole()), QString()) << "second read";
        EXPECT_TRUE(temporaries().isEmpty()) << "left: " << temporaries().join(QLatin1Char(' ')).toStdString();

        const historyIndexFile::Blocks blocks = historyIndexFile::read(recordsPath);
        if (!truth.isEmpty()) {
            EXPECT_FALSE(blocks.isEmpty()) << "no index was written";
        }
        for (auto it = truth.cbegin(); it != truth.cend(); ++it)
            EXPECT_TRUE(blocks.contains(it.key())) << "the index leaves out " << it.key().toStdString();
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            EXPECT_NO_THROW((void)historyIndexFile::decodeDay(it.value())) << it.key().toStdString();

        // Damage: the index cut at some length, or gone (cut to nothing).
        QFile index(indexPath());
        ASSERT_TRUE(index.open(QIODevice::ReadWrite));
        const qint64 size = index.size();
        const qint64 cut = round % 5 == 0 ? 0 : std::uniform_int_distribution<qint64>(0, size - 1)(random);
        ASSERT_TRUE(index.resize(cut));
        index.close();
        EXPECT_EQ(historyDifference(truth, whole()), QString()) << "the index cut at " << cut << " of " << size;
        EXPECT_FALSE(historyIndexFile::read(recordsPath).isEmpty() && !truth.isEmpty()) << "the index was not mended";
    }
};

// Whether the folder holds a temporary index: looked up as fast as can be,
// to catch one whose write takes a fraction of a millisecond.
bool temporaryIndexShown(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    const QByteArray prefix = QFile::encodeName(historyIndexFile::fileName) + '.';
    bool shown = false;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArrayView name(e->d_name);
        if (name.startsWith(prefix) && name.endsWith(".tmp")) {
            shown = true;
            break;
        }
    }
    ::closedir(dir);
    return shown;
}

QString recordIndexChild()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/history-index-child");
}

// A line the child printed: "b N" before its N-th read of the whole
// history, "e N COUNT" after it.
struct ChildLine {
    char kind = 0;
    long turn = 0;
    qint64 atNs = 0; // when the parent saw it
};

class RunningChild {
public:
    QProcess process;
    QElapsedTimer clock;
    QList<ChildLine> seen;

    bool start(const QString &user, unsigned seed)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(recordIndexChild(), {user, QString::number(seed)});
        clock.start();
        return process.waitForStarted(lark::test::kWaitLimitMs);
    }
    // Waits until the child printed a line the condition holds for; false
    // when it ended or never printed one.
    bool waitFor(const std::function<bool(const ChildLine &)> &wanted)
    {
        qsizetype from = seen.size();
        return waitUntil([&] {
                   process.waitForReadyRead(10);
                   while (process.canReadLine()) {
                       const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                       if (words.size() >= 2 && (words[0] == "b" || words[0] == "e"))
                           seen.append({words[0][0], words[1].toLong(), clock.nsecsElapsed()});
                   }
                   for (; from < seen.size(); ++from)
                       if (wanted(seen[from]))
                           return true;
                   return process.state() != QProcess::Running;
               })
            && process.state() == QProcess::Running;
    }
    // How long each read of the whole history took, as the parent saw it.
    QList<qint64> readTimes() const
    {
        QList<qint64> times;
        for (qsizetype i = 1; i < seen.size(); ++i)
            if (seen[i].kind == 'e' && seen[i - 1].kind == 'b' && seen[i - 1].turn == seen[i].turn)
                times << seen[i].atNs - seen[i - 1].atNs;
        return times;
    }
};

} // namespace

// The child changes the history and reads it whole over and over; it is killed
// at spread instants (at its start, during its changes, during a read, towards
// a read's end where the index is written), and after each kill the history
// is read and checked, then the child goes on on the same folder.
TEST_F(HistoryIndexFileKillTest, EveryKillLeavesAHistoryThatReadsAsItsFolders)
{
    ASSERT_TRUE(QFileInfo(recordIndexChild()).isExecutable()) << recordIndexChild().toStdString();
    // Large enough that writing the index takes a while.
    fill(kIndexDays, 6);
    ASSERT_FALSE(direct().isEmpty());

    std::mt19937 random(20261218);
    constexpr int kRounds = 36;
    QList<qint64> readTimes; // of the reads seen so far
    int leftMidWrite = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        RunningChild child;
        ASSERT_TRUE(child.start(user, 1000u + unsigned(round)));
        const int kind = round % 4;
        const long turn = 1 + long(random() % 3);
        qint64 delayNs = 0;
        if (kind == 0) {
            // At once, or within its start-up and first changes.
            delayNs = round % 8 == 0 ? 0 : qint64(random() % 20'000'000);
        } else {
            ASSERT_TRUE(child.waitFor([turn, kind](const ChildLine &l) {
                return l.turn == turn && l.kind == (kind == 2 ? 'e' : 'b');
            })) << "the child ended";
            readTimes += child.readTimes();
            std::sort(readTimes.begin(), readTimes.end());
            // A typical read: the first read of a fresh index takes far longer.
            const qint64 span = std::max<qint64>(readTimes.isEmpty() ? 0 : readTimes[readTimes.size() / 2], 1'000'000);
            if (kind == 1) {
                // The moment a temporary index shows up: the kill then lands
                // in its write or just after. A write missed for a while just
                // gives another instant.
                QElapsedTimer looking;
                looking.start();
                while (!temporaryIndexShown(recordsPath) && looking.elapsed() < 5000) {
                }
            } else { // anywhere in the changes or the read that follows
                delayNs = qint64(random() % quint64(span + 1));
            }
        }
        if (delayNs > 0)
            QThread::usleep(static_cast<unsigned long>(delayNs / 1000));
        child.process.kill();
        ASSERT_TRUE(child.process.waitForFinished(lark::test::kWaitLimitMs));
        ASSERT_EQ(child.process.exitStatus(), QProcess::CrashExit) << "the child ended on its own";
        if (!temporaries().isEmpty())
            ++leftMidWrite;

        checkReads(random, round);
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
    // How many kills fell inside a write of the index: reported, not asserted,
    // as it depends on the machine's speed.
    RecordProperty("KillsDuringIndexWrite", leftMidWrite);
    std::printf("%d of %d kills left a temporary index\n", leftMidWrite, kRounds);
}

// A byte of the index changed anywhere (a bad sector, a stray write) still
// gives what the folders hold: the index is never trusted over them.
TEST_F(HistoryIndexFileKillTest, AnIndexWithAnyByteChangedStillReadsAsTheFolders)
{
    fill(3, 2);
    const History truth = direct();
    ASSERT_EQ(truth.size(), 3);
    ASSERT_EQ(historyDifference(truth, whole()), QString());
    QFile file(indexPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pristine = file.readAll();
    file.close();
    ASSERT_FALSE(pristine.isEmpty());

    QStringList wrong;
    for (qsizetype at = 0; at < pristine.size(); ++at) {
        for (const char flip : {char(0x01), char(0x80)}) {
            QByteArray damaged = pristine;
            damaged[at] = char(damaged[at] ^ flip);
            writeFileBytes(indexPath(), damaged);
            const QString difference = historyDifference(truth, whole());
            if (!difference.isEmpty())
                wrong << QStringLiteral("byte %1 ^ %2: %3")
                             .arg(at)
                             .arg(int(quint8(flip)))
                             .arg(difference.section(QLatin1Char('\n'), 0, 0));
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << 2 * pristine.size()
                                 << " changed bytes gave another history, e.g.\n"
                                 << wrong.mid(0, 8).join(QLatin1Char('\n')).toStdString();
}
