// The start-up look through takes left unfinished: every state a crash or a
// failed save leaves a take folder in is listed when whole, removed when it
// holds nothing of the learner's, and otherwise kept and named once.
#include "storage/UnfinishedTakes.h"

#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "config/CharScore.h"
#include "storage/HistoryStore.h"
#include "support/AudioFixtures.h"
#include "support/ConfigFixtures.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <span>

using namespace lark;
using lark::test::utc;
using lark::test::waitUntil;
using lark::test::writeFileBytes;

namespace {

const QTimeZone kZone = QTimeZone::utc();

// A finished recording of a few seconds, made once.
const QByteArray &wholeAudio()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audio.m4a"));
        AudioFileWriter writer(path);
        writer.write(test::sine(440, 16000, 4.0));
        writer.close();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return bytes;
}

// Whether the notice names the take's folder: its history folder, then the
// day and the take beneath it.
bool noticeNames(const QString &notice, const QString &folder)
{
    const QFileInfo take(folder);
    const QFileInfo day(take.path());
    return notice.contains(QStringLiteral("“%1”").arg(day.path()))
        && notice.contains(QLatin1Char('\n') + day.fileName() + QLatin1Char('/') + take.fileName());
}

// What a kill in the middle of a take leaves of its recording: the fragments
// written so far, the last one cut short. Four seconds of `sound`, cut after
// three quarters of what had reached the disk.
QByteArray killedTake(const std::vector<float> &sound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    AudioFileWriter writer(path);
    for (std::size_t at = 0; at < sound.size(); at += 1600)
        writer.write(std::span<const float>(sound).subspan(at, std::min<std::size_t>(1600, sound.size() - at)));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return bytes.left(bytes.size() * 3 / 4);
}

const QByteArray &cutShortAudio()
{
    static const QByteArray bytes = killedTake(test::sine(440, 16000, 4.0));
    return bytes;
}

const QByteArray &cutShortSilence()
{
    static const QByteArray bytes = killedTake(std::vector<float>(64000, 0.0f));
    return bytes;
}

// What a crash of the earlier writer, which wrote ordinary files only, left:
// the encoded sound without the index it added when it finished.
QByteArray unindexedAudio()
{
    return wholeAudio().left(wholeAudio().size() / 2);
}

class UnfinishedTakesTest : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString base = tmp.path();
    QString user() const { return base + QStringLiteral("/users/小明"); }
    HistoryStore store() const { return HistoryStore(user(), kZone); }

    // A take begun as the sessions begin one, then filled by `fill`.
    RecordEntry take(ModuleKind module, const char *iso, const std::function<void(RecordEntry &)> &fill) const
    {
        RecordEntry e = store().beginTake(module, utc(iso));
        if (fill)
            fill(e);
        return e;
    }

    static void audio(const RecordEntry &e, const QByteArray &bytes) { writeFileBytes(e.audioURL(), bytes); }
    // The take as a session saves it, "meta.json" last; the marker stays, as
    // after a crash before it went.
    void saved(RecordEntry &e) const
    {
        const HistoryStore s = store();
        e.meta.durationSeconds = 4;
        if (e.meta.module != ModuleKind::diary)
            e.meta.source = NewsSource(QStringLiteral("标题"), QStringLiteral("https://news.example/a"),
                                       QStringLiteral("今天天气很好"));
        if (e.meta.module == ModuleKind::readAloud)
            s.save(CharScore::listToJson({}), QStringLiteral("scores.json"), e);
        s.saveText(QStringLiteral("今天天气很好"), QStringLiteral("transcript.txt"), e);
        s.save(e.meta, e.directory);
    }
    static bool hidden(const RecordEntry &e)
    {
        return QFileInfo::exists(e.directory + QLatin1Char('/') + HistoryStore::unfinishedMarker);
    }
    QList<RecordEntry> listed() const
    {
        QList<RecordEntry> all;
        for (const QList<RecordEntry> &day : store().records(utc("2000-01-01T00:00:00Z"), utc("2100-01-01T00:00:00Z")))
            all += day;
        return all;
    }
};

} // namespace

TEST_F(UnfinishedTakesTest, EachStateACrashLeavesIsListedKeptOrRemoved)
{
    enum class Fate { completed, kept, removed };
    struct Case {
        const char *what;
        ModuleKind module;
        std::function<void(UnfinishedTakesTest &, RecordEntry &)> fill;
        Fate fate;
    };
    const Case cases[] = {
        {"begun, nothing recorded yet", ModuleKind::readAloud, {}, Fate::removed},
        {"recording, nothing flushed yet", ModuleKind::retell,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, {}); }, Fate::removed},
        {"recording, sound on disk", ModuleKind::diary,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, cutShortAudio()); }, Fate::kept},
        {"recording, killed before the first fragment", ModuleKind::readAloud,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, cutShortAudio().left(40)); }, Fate::removed},
        {"recording, only silence on disk", ModuleKind::retell,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, cutShortSilence()); }, Fate::removed},
        {"recording, killed while a start rewrote it", ModuleKind::diary,
         [](UnfinishedTakesTest &, RecordEntry &e) {
             audio(e, cutShortAudio());
             writeFileBytes(AudioFileWriter::rewritePath(e.audioURL()), cutShortAudio().left(100));
         },
         Fate::kept},
        {"a recording of bytes nobody knows", ModuleKind::readAloud,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, QByteArray(4096, 'a')); }, Fate::kept},
        {"recording by the earlier writer, without its index", ModuleKind::retell,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, unindexedAudio()); }, Fate::kept},
        {"stopped, nothing saved yet", ModuleKind::readAloud,
         [](UnfinishedTakesTest &, RecordEntry &e) { audio(e, wholeAudio()); }, Fate::kept},
        {"saved but for the marker: read aloud", ModuleKind::readAloud,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, wholeAudio());
             t.saved(e);
         },
         Fate::completed},
        {"saved but for the marker: retell", ModuleKind::retell,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, wholeAudio());
             t.saved(e);
         },
         Fate::completed},
        {"saved but for the marker: spoken practice", ModuleKind::diary,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, wholeAudio());
             t.saved(e);
         },
         Fate::completed},
        {"saved, but the recording was never finished", ModuleKind::retell,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, cutShortAudio());
             t.saved(e);
         },
         Fate::kept},
        {"transcript written, metadata not (a failed save)", ModuleKind::diary,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, wholeAudio());
             t.store().saveText(QStringLiteral("今天天气很好"), QStringLiteral("transcript.txt"), e);
         },
         Fate::kept},
        {"scores missing under a saved metadata", ModuleKind::readAloud,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             audio(e, wholeAudio());
             t.saved(e);
             QFile::remove(e.directory + QStringLiteral("/scores.json"));
         },
         Fate::kept},
        {"metadata damaged, recording whole", ModuleKind::diary,
         [](UnfinishedTakesTest &, RecordEntry &e) {
             audio(e, wholeAudio());
             writeFileBytes(e.directory + QStringLiteral("/meta.json"), "{\"id\":");
         },
         Fate::kept},
        {"notes only, no recording", ModuleKind::diary,
         [](UnfinishedTakesTest &t, RecordEntry &e) {
             t.store().saveText(QStringLiteral("例会"), QStringLiteral("work.txt"), e);
         },
         Fate::kept},
        {"a file nobody knows", ModuleKind::retell,
         [](UnfinishedTakesTest &, RecordEntry &e) {
             writeFileBytes(e.directory + QStringLiteral("/meta.json.Xq3k"), "{");
         },
         Fate::kept},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        base = fresh.path();
        // A listed attempt on the same day, untouched by all of it.
        RecordEntry other = store().create(c.module, utc("2026-12-09T01:00:00Z"));
        const RecordEntry e = take(c.module, "2026-12-09T02:00:00Z", [&](RecordEntry &r) {
            if (c.fill)
                c.fill(*this, r);
        });
        const QStringList before = QDir(e.directory).entryList(QDir::Files | QDir::Hidden);

        const UnfinishedTakes::Result result = UnfinishedTakes::recover(user());
        const QStringList only{e.directory};
        EXPECT_FALSE(QFileInfo::exists(AudioFileWriter::rewritePath(e.audioURL())));
        switch (c.fate) {
        case Fate::completed:
            EXPECT_EQ(result, (UnfinishedTakes::Result{only, {}, {}, {}}));
            EXPECT_EQ(UnfinishedTakes::notice(result), std::nullopt);
            EXPECT_FALSE(hidden(e));
            ASSERT_EQ(listed().size(), 2);
            EXPECT_EQ(listed().last().directory, e.directory);
            EXPECT_EQ(listed().last().meta.durationSeconds, 4);
            break;
        case Fate::kept: {
            EXPECT_EQ(result.completed, QStringList());
            EXPECT_EQ(result.kept, only);
            EXPECT_EQ(result.removed, QStringList());
            EXPECT_TRUE(hidden(e));
            // Its files as they were, but for the note that it was named
            // (and the rewrite a killed start left, which is gone).
            QStringList after = QDir(e.directory).entryList(QDir::Files | QDir::Hidden);
            after.removeOne(UnfinishedTakes::reportedMarker);
            QStringList expected = before;
            expected.removeOne(QFileInfo(AudioFileWriter::rewritePath(e.audioURL())).fileName());
            EXPECT_EQ(after, expected);
            // The recording says how much of it survived, and reads back
            // as much.
            const auto seconds = result.keptAudioSeconds.value(e.directory);
            if (QString::fromUtf8(c.what) == QStringLiteral("recording, sound on disk")) {
                // Most of the four seconds that reached the disk.
                ASSERT_TRUE(seconds.has_value());
                EXPECT_GT(*seconds, 1.5);
                EXPECT_LT(*seconds, 4.0);
                EXPECT_TRUE(
                    UnfinishedTakes::notice(result)->contains(QStringLiteral("（录音 %1 秒）").arg(qint64(*seconds))));
            }
            if (QFileInfo::exists(e.audioURL())) {
                ASSERT_TRUE(result.keptAudioSeconds.contains(e.directory));
                std::int64_t samples = -1;
                try {
                    samples = 0;
                    AudioFileReader::read(e.audioURL(), 0.1,
                                          [&](std::vector<float> chunk) { samples += std::int64_t(chunk.size()); });
                } catch (const std::exception &) {
                    samples = -1;
                }
                if (samples < 0)
                    EXPECT_EQ(seconds, std::nullopt);
                else
                    EXPECT_EQ(seconds, std::optional<double>(double(samples) / 16000));
            } else {
                EXPECT_FALSE(result.keptAudioSeconds.contains(e.directory));
            }
            ASSERT_EQ(listed().size(), 1);
            EXPECT_EQ(listed().first().directory, other.directory);
            const std::optional<QString> notice = UnfinishedTakes::notice(result);
            ASSERT_TRUE(notice.has_value());
            EXPECT_TRUE(noticeNames(*notice, e.directory)) << notice->toStdString();
            break;
        }
        case Fate::removed:
            EXPECT_EQ(result, (UnfinishedTakes::Result{{}, {}, only, {}}));
            EXPECT_FALSE(QFileInfo::exists(e.directory));
            EXPECT_EQ(listed().size(), 1);
            EXPECT_EQ(UnfinishedTakes::notice(result), std::nullopt);
            break;
        }
        // A second start has nothing more to do or say.
        const UnfinishedTakes::Result again = UnfinishedTakes::recover(user());
        EXPECT_EQ(again, UnfinishedTakes::Result{});
        EXPECT_EQ(UnfinishedTakes::notice(again), std::nullopt);
        EXPECT_EQ(QFileInfo::exists(e.directory), c.fate != Fate::removed);
    }
}

TEST_F(UnfinishedTakesTest, AnEmptyTakeAloneInItsDayTakesItsDayFolderAlong)
{
    const RecordEntry e = take(ModuleKind::retell, "2026-12-09T02:00:00Z", {});
    UnfinishedTakes::recover(user());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(e.directory).path()));
    EXPECT_TRUE(store().allDays().isEmpty());
}

TEST_F(UnfinishedTakesTest, OnlyMarkedTakesInDayFoldersAreTouched)
{
    // A listed attempt without a recording, a marked take inside a copied
    // day folder, and a user without any records.
    const RecordEntry listedOnly = store().create(ModuleKind::readAloud, utc("2026-12-09T02:00:00Z"));
    const QString copy = user() + QStringLiteral("/records/2026-12-09.bak/2026-12-09T03-00-00_retell");
    writeFileBytes(copy + QStringLiteral("/meta.json"), "{}");
    writeFileBytes(copy + QLatin1Char('/') + HistoryStore::unfinishedMarker, {});
    EXPECT_EQ(UnfinishedTakes::recover(user()), UnfinishedTakes::Result{});
    EXPECT_EQ(UnfinishedTakes::recover(tmp.path() + QStringLiteral("/users/nobody")), UnfinishedTakes::Result{});
    EXPECT_TRUE(QFileInfo::exists(listedOnly.directory + QStringLiteral("/meta.json")));
    EXPECT_TRUE(QFileInfo::exists(copy + QLatin1Char('/') + HistoryStore::unfinishedMarker));
    EXPECT_FALSE(QFileInfo::exists(copy + QLatin1Char('/') + UnfinishedTakes::reportedMarker));
}

TEST_F(UnfinishedTakesTest, TheNoticeNamesAFewFoldersAndCountsTheRest)
{
    UnfinishedTakes::Result result;
    result.completed = QStringList{QStringLiteral("/a/1"), QStringLiteral("/a/2")};
    for (int i = 0; i < 7; ++i)
        result.kept
            << QStringLiteral("/data/users/%1/records/2026-12-09/k%2").arg(QLatin1String(i < 3 ? "a" : "b")).arg(i);
    const QString notice = *UnfinishedTakes::notice(result);
    // Each user's history folder once, before its takes.
    EXPECT_EQ(notice.count(QStringLiteral("/data/users/a/records")), 1) << notice.toStdString();
    EXPECT_EQ(notice.count(QStringLiteral("/data/users/b/records")), 1) << notice.toStdString();
    EXPECT_TRUE(noticeNames(notice, result.kept.at(0)));
    EXPECT_TRUE(noticeNames(notice, result.kept.at(4)));
    EXPECT_TRUE(notice.contains(QStringLiteral("7 段录音没能完整存进历史记录"))) << notice.toStdString();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(notice.contains(QStringLiteral("/k%1").arg(i)), i < UnfinishedTakes::namedFolders) << i;
    EXPECT_TRUE(notice.contains(QStringLiteral("另有 2 个"))) << notice.toStdString();
    EXPECT_EQ(UnfinishedTakes::notice({}), std::nullopt);

    // Beside each folder, what of its recording survived.
    struct Case {
        std::optional<std::optional<double>> seconds;
        const char *note;
    };
    const Case cases[] = {
        {std::nullopt, "（没有录音）"}, {std::optional<double>(), "（录音文件无法读取）"},
        {0.4, "（录音不到 1 秒）"},     {1.0, "（录音 1 秒）"},
        {12.9, "（录音 12 秒）"},       {725.0, "（录音 725 秒）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        UnfinishedTakes::Result one;
        one.kept << QStringLiteral("/data/users/a/records/2026-12-09/k1");
        if (c.seconds)
            one.keptAudioSeconds.insert(one.kept.first(), *c.seconds);
        const QString text = *UnfinishedTakes::notice(one);
        EXPECT_TRUE(text.contains(QStringLiteral("\n2026-12-09/k1") + QString::fromUtf8(c.note))) << text.toStdString();
    }
    // Takes listed now need no word.
    result.kept.clear();
    EXPECT_EQ(UnfinishedTakes::notice(result), std::nullopt);
}

TEST_F(UnfinishedTakesTest, AProcessKilledAnywhereInATakeLeavesNothingHalfListedAfterTheNextStart)
{
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/take-writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << writer.toStdString();
    int keptSeen = 0;
    int completedSeen = 0;
    int removedSeen = 0;
    for (int instant = 0; instant < 16; ++instant) {
        SCOPED_TRACE(instant);
        QTemporaryDir fresh;
        base = fresh.path();
        QProcess child;
        child.start(writer, {user()});
        ASSERT_TRUE(child.waitForStarted(20'000));
        // At least one take saved whole, then the kill lands somewhere in a
        // later one: a different place for each instant.
        QStringList done;
        ASSERT_TRUE(waitUntil(
            [&] {
                child.waitForReadyRead(10);
                while (child.canReadLine())
                    done << QString::fromLocal8Bit(child.readLine()).trimmed().mid(5);
                return done.size() >= 1 + instant % 3;
            },
            60'000));
        // A take lasts about a tenth of a second here, most of it recording;
        // the instants spread over one.
        QThread::usleep(static_cast<unsigned long>((instant * 6007) % 96000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(20'000));
        while (child.canReadLine())
            done << QString::fromLocal8Bit(child.readLine()).trimmed().mid(5);

        QStringList folders;
        for (const QString &day : store().allDays())
            for (const QString &name :
                 QDir(user() + QStringLiteral("/records/") + day).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders << user() + QStringLiteral("/records/") + day + QLatin1Char('/') + name;

        const UnfinishedTakes::Result result = UnfinishedTakes::recover(user());
        // Only the take under way when the process died was unfinished.
        EXPECT_LE(result.completed.size() + result.kept.size() + result.removed.size(), 1);
        keptSeen += int(result.kept.size());
        completedSeen += int(result.completed.size());
        removedSeen += int(result.removed.size());
        for (const QString &folder : std::as_const(result.kept)) {
            EXPECT_GT(QFileInfo(folder + QStringLiteral("/audio.m4a")).size(), 0) << folder.toStdString();
            // What reached the disk before the kill reads back, and the
            // notice says how much of it there is.
            const std::optional<double> seconds = result.keptAudioSeconds.value(folder);
            ASSERT_TRUE(seconds.has_value()) << folder.toStdString();
            EXPECT_GT(*seconds, 0) << folder.toStdString();
            EXPECT_LE(*seconds, 8.0 + 0.1) << folder.toStdString();
            EXPECT_FALSE(AudioFileWriter::isFragmented(folder + QStringLiteral("/audio.m4a")));
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + UnfinishedTakes::reportedMarker));
        }
        // Every listed record is whole and every saved take is listed.
        const QList<RecordEntry> records = listed();
        QStringList listedFolders;
        for (const RecordEntry &e : records) {
            listedFolders << e.directory;
            bool whole = false;
            try {
                whole = AudioFileReader::check(e.audioURL());
            } catch (const std::exception &) {
            }
            EXPECT_TRUE(whole) << e.directory.toStdString();
            EXPECT_EQ(e.meta.durationSeconds, 8.0);
            EXPECT_TRUE(QFileInfo::exists(e.directory + QStringLiteral("/transcript.txt")));
        }
        for (const QString &folder : std::as_const(done))
            EXPECT_TRUE(listedFolders.contains(folder)) << folder.toStdString();
        // Nothing is lost: every folder is listed, kept for the learner or
        // held nothing of theirs (a folder the kill caught before even its
        // marker was written is empty and shows nowhere).
        for (const QString &folder : std::as_const(folders))
            EXPECT_TRUE(listedFolders.contains(folder) || result.kept.contains(folder)
                        || result.removed.contains(folder)
                        || QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                << folder.toStdString();
        EXPECT_EQ(UnfinishedTakes::recover(user()), UnfinishedTakes::Result{});
    }
    // Where the kills landed: in the recording (kept), before any sound
    // (removed), or after the last file but before the marker went.
    RecordProperty("keptTakes", keptSeen);
    RecordProperty("completedTakes", completedSeen);
    RecordProperty("removedTakes", removedSeen);
}
