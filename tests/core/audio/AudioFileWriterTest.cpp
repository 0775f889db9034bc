#include "audio/AudioFileWriter.h"
#include "audio/AudioFileReader.h"
#include "support/AudioFixtures.h"
#include "support/EventWait.h"
#include "util/LarkError.h"

#include "support/QtPrinters.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace lark;

namespace {

std::vector<float> readBackWritten(const QString &path, std::vector<std::size_t> *chunkSizes = nullptr)
{
    std::vector<float> all;
    AudioFileReader::read(path, 0.1, [&](std::vector<float> chunk) {
        if (chunkSizes)
            chunkSizes->push_back(chunk.size());
        all.insert(all.end(), chunk.begin(), chunk.end());
    });
    return all;
}

void writeInChunks(AudioFileWriter &writer, const std::vector<float> &samples, std::size_t chunk)
{
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        writer.write(std::span<const float>(samples).subspan(at, std::min(chunk, samples.size() - at)));
}

} // namespace

TEST(AudioFileWriter, WritesAacLcSixteenKilohertzMonoAtFortyEightKilobits)
{
    QTemporaryDir dir;
    std::vector<float> speech =
        test::espeakSpeech(dir.path(), QStringLiteral("你好世界，今天天气很好，我们一起去公园散步吧"));
    ASSERT_GE(speech.size(), 48000u);
    speech.resize(48000);

    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    AudioFileWriter writer(path);
    EXPECT_EQ(writer.path(), path);
    writeInChunks(writer, speech, 1600);
    EXPECT_EQ(writer.frames(), 48000);
    EXPECT_DOUBLE_EQ(writer.durationSeconds(), 3.0);
    writer.close();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.frames(), 48000);

    const QJsonObject probe = test::ffprobe(path);
    const QJsonObject stream = probe.value(QStringLiteral("stream")).toObject();
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(stream.value(QStringLiteral("profile")).toString(), QStringLiteral("LC"));
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 1);
    const double bitRate = stream.value(QStringLiteral("bit_rate")).toString().toDouble();
    EXPECT_NEAR(bitRate, 48000, 48000 * 0.2);
    const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
    EXPECT_TRUE(format.value(QStringLiteral("format_name")).toString().contains(QStringLiteral("m4a")));
    EXPECT_EQ(format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString(),
              QStringLiteral("M4A "));
    // An ordinary file, not the fragments written while recording, whose
    // header gives the duration written, and nothing left beside it.
    EXPECT_FALSE(AudioFileWriter::isFragmented(path));
    EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 3.0, 1024.0 / 16000);
    EXPECT_FALSE(QFileInfo::exists(AudioFileWriter::rewritePath(path)));

    // Read back: the encoder's priming is removed again, so the speech lines
    // up with what was written, and at most the last AAC frame's padding is
    // added.
    std::vector<std::size_t> chunks;
    const std::vector<float> back = readBackWritten(path, &chunks);
    EXPECT_GE(back.size(), 48000u);
    EXPECT_LT(back.size(), 48000u + 1024u);
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i], 1600u);
    const test::Correlation c = test::bestCorrelation(speech, back, 1100);
    EXPECT_GT(c.value, 0.95);
    EXPECT_LE(std::abs(c.lag), 16);
}

TEST(AudioFileWriter, CountsAcceptedSamplesAndKeepsTheLastPartialFrame)
{
    struct Case {
        std::size_t samples;
        std::size_t chunk;
    };
    const Case cases[] = {{16000, 16000}, {16001, 1000}, {1, 1}, {1023, 100}, {1025, 1600}, {0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples in chunks of " << c.chunk);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audio.m4a"));
        const auto tone = test::sine(440, 16000, double(c.samples) / 16000);
        {
            AudioFileWriter writer(path);
            writeInChunks(writer, tone, c.chunk);
            EXPECT_EQ(writer.frames(), std::int64_t(c.samples));
            EXPECT_DOUBLE_EQ(writer.durationSeconds(), double(c.samples) / 16000);
            writer.close();
        }
        const std::vector<float> back = readBackWritten(path);
        EXPECT_GE(back.size(), c.samples);
        EXPECT_LT(back.size(), c.samples + 1024);
    }
}

TEST(AudioFileWriter, IgnoresEmptyWritesAndWritesAfterClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    AudioFileWriter writer(path);
    EXPECT_TRUE(QFileInfo::exists(path));
    writer.write({});
    EXPECT_EQ(writer.frames(), 0);
    const auto tone = test::sine(440, 16000, 0.5);
    writer.write(tone);
    writer.close();
    const qint64 size = QFileInfo(path).size();
    writer.write(tone);
    writer.close();
    EXPECT_EQ(writer.frames(), 8000);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_LT(readBackWritten(path).size(), 8000u + 1024u);
}

TEST(AudioFileWriter, DroppingTheWriterFinishesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    {
        AudioFileWriter writer(path);
        writer.write(test::sine(440, 16000, 0.3));
    }
    EXPECT_GE(readBackWritten(path).size(), 4800u);
}

TEST(AudioFileWriter, AppendsFromAWorkerThread)
{
    // The recorder appends on its writer thread and closes on the GUI thread
    // once that thread has drained.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    AudioFileWriter writer(path);
    const auto tone = test::sine(440, 16000, 1.0);
    QThread *worker = QThread::create([&] { writeInChunks(writer, tone, 1600); });
    worker->start();
    worker->wait();
    delete worker;
    writer.close();
    EXPECT_EQ(writer.frames(), 16000);
    EXPECT_GT(test::bestCorrelation(tone, readBackWritten(path), 16).value, 0.95);
}

TEST(AudioFileWriter, ReportsFilesItCannotCreate)
{
    QTemporaryDir dir;
    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing/audio.m4a")), QStringLiteral("文件或文件夹不存在")},
        {dir.path(), QStringLiteral("这是一个文件夹")},
        // Accepts the open, fails every write with "no space left".
        {QStringLiteral("/dev/full"), QStringLiteral("磁盘空间不足")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            AudioFileWriter writer(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法创建音频文件 ") + c.path + QStringLiteral("：") + c.reason);
        }
    }
}

namespace {
// Lets files of this process grow only to `bytes`; writes beyond fail with
// EFBIG (the signal that would otherwise end the process is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

TEST(AudioFileWriter, ReportsAFailedFinishInsteadOfLosingTheTakeQuietly)
{
    QTemporaryDir dir;
    const auto second = test::sine(440, 16000, 1.0);

    // About 6 kB of encoded audio waits in the output buffer until the file
    // is finished, so appending succeeds and finishing fails.
    const QString shortPath = dir.filePath(QStringLiteral("short.m4a"));
    AudioFileWriter shortTake(shortPath);
    {
        const FileSizeLimit limit(4096);
        shortTake.write(second);
        EXPECT_EQ(shortTake.frames(), 16000);
        try {
            shortTake.close();
            ADD_FAILURE() << "close reported success";
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法完成音频文件 ") + shortPath + QStringLiteral("：文件过大"));
        }
    }
    EXPECT_FALSE(shortTake.isOpen());
    EXPECT_THROW(readBackWritten(shortPath), FileError);

    // A long take fills the disk while it records: every sample recorded
    // is still counted (the recording went on), finishing reports the loss,
    // and what reached the disk before it filled reads back once rewritten.
    const QString longPath = dir.filePath(QStringLiteral("long.m4a"));
    AudioFileWriter longTake(longPath);
    {
        const FileSizeLimit limit(8192);
        for (int i = 0; i < 20; ++i)
            EXPECT_NO_THROW(longTake.write(second)) << i;
        EXPECT_EQ(longTake.frames(), 20 * 16000);
        try {
            longTake.close();
            ADD_FAILURE() << "close reported success";
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法完成音频文件 ") + longPath + QStringLiteral("：文件过大"));
        }
    }
    EXPECT_TRUE(AudioFileWriter::isFragmented(longPath));
    const std::int64_t kept = AudioFileWriter::makeOrdinary(longPath);
    EXPECT_GT(kept, 8000);
    EXPECT_LT(kept, 4 * 16000);
    EXPECT_GE(std::int64_t(readBackWritten(longPath).size()), kept);
}

namespace {

// The samples a rewritten take reads back as, or none when it cannot be read.
std::optional<std::vector<float>> readBackOrNone(const QString &path)
{
    try {
        return readBackWritten(path);
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AudioFileWriter, WhileRecordingTheFileIsFragmentsThatSurviveAnyCut)
{
    QTemporaryDir dir;
    // A sweep from 200 to 2000 Hz: no stretch of it looks like another, so
    // the sound read back can only line up with what was written one way.
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / 16000;
        tone[i] = float(0.5 * std::sin(2 * M_PI * (200 * t + 300 * t * t)));
    }
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    AudioFileWriter writer(path);
    writeInChunks(writer, tone, 1600);
    // What a kill leaves now: the fragments written so far.
    const QByteArray written = fileBytes(path);
    writer.close();
    EXPECT_FALSE(AudioFileWriter::isFragmented(path));
    ASSERT_GT(written.size(), 0);

    // Cut anywhere (a kill in the middle of a write), the file either holds
    // no sound yet or gives back a prefix of the take that grows with the
    // cut, never more than was written and at most a fragment short of what
    // reached the disk.
    const qsizetype steps = 40;
    std::int64_t previous = 0;
    std::int64_t whole = -1;
    for (qsizetype step = 0; step <= steps; ++step) {
        const qsizetype length = written.size() * step / steps;
        SCOPED_TRACE(testing::Message() << length << " of " << written.size() << " bytes");
        const QString cut = dir.filePath(QStringLiteral("cut-%1.m4a").arg(step));
        {
            QFile file(cut);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(written.left(length));
        }
        if (!AudioFileWriter::holdsSound(cut)) {
            EXPECT_EQ(previous, 0);
            continue;
        }
        EXPECT_TRUE(AudioFileWriter::isFragmented(cut));
        std::int64_t samples = 0;
        try {
            samples = AudioFileWriter::makeOrdinary(cut);
        } catch (const FileError &) {
            // Only a cut inside the first fragment's own header has nothing
            // to give.
            EXPECT_EQ(previous, 0);
            continue;
        }
        EXPECT_FALSE(AudioFileWriter::isFragmented(cut));
        EXPECT_GE(samples, previous);
        EXPECT_LE(samples, std::int64_t(tone.size()) + 1024);
        previous = samples;
        const std::optional<std::vector<float>> back = readBackOrNone(cut);
        ASSERT_TRUE(back.has_value());
        EXPECT_GE(std::int64_t(back->size()), samples);
        EXPECT_LT(std::int64_t(back->size()), samples + 1024);
        if (back->size() >= 4000) {
            // The sound lines up with what was written: the priming is
            // skipped as in a finished take.
            const std::vector<float> head(tone.begin(), tone.begin() + std::ptrdiff_t(back->size()));
            const test::Correlation c = test::bestCorrelation(head, *back, 64);
            EXPECT_GT(c.value, 0.95);
            EXPECT_LE(std::abs(c.lag), 16);
        }
        if (step == steps)
            whole = samples;
    }
    // The whole of what had reached the disk: all but the sound still held
    // back for the fragment being filled (at most about half a second, and
    // the encoder's own few frames).
    EXPECT_GE(whole, std::int64_t(tone.size()) - std::int64_t(AudioFileWriter::fragmentSeconds * 16000) - 3 * 1024);
}

TEST(AudioFileWriter, AProcessKilledMidTakeLeavesTheSoundItWroteReadable)
{
    const QString recorder = QCoreApplication::applicationDirPath() + QStringLiteral("/take-recorder");
    ASSERT_TRUE(QFileInfo(recorder).isExecutable()) << recorder.toStdString();
    QTemporaryDir dir;
    const std::vector<float> speech =
        test::espeakSpeech(dir.path(), QStringLiteral("今天天气很好，我们一起去公园散步，然后回家做饭。"));
    ASSERT_GE(speech.size(), 32000u);
    const QString fixture = dir.filePath(QStringLiteral("speech.f32"));
    {
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(speech.data()), qint64(speech.size() * sizeof(float)));
    }
    // The kills land at once, in the first second, and after one to five
    // seconds written, each a different way into the second under way.
    for (int instant = 0; instant < 14; ++instant) {
        SCOPED_TRACE(testing::Message() << "instant " << instant);
        const QString path = dir.filePath(QStringLiteral("take-%1.m4a").arg(instant));
        QProcess child;
        child.start(recorder, {path, fixture, QStringLiteral("4")});
        ASSERT_TRUE(child.waitForStarted(20'000));
        std::int64_t reported = 0;
        bool opened = false;
        const auto readLines = [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line == "open")
                    opened = true;
                else if (line.startsWith("written "))
                    reported = line.mid(8).toLongLong();
            }
        };
        const std::int64_t seconds = instant < 2 ? 0 : 1 + instant % 5;
        if (instant > 0) {
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    child.waitForReadyRead(5);
                    readLines();
                    return opened && reported >= seconds * 16000;
                },
                60'000));
        }
        QThread::usleep(static_cast<unsigned long>((instant * 37'003) % 250'000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(20'000));
        readLines();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        if (!QFileInfo::exists(path) || !AudioFileWriter::holdsSound(path)) {
            // Nothing reached the disk yet: only possible within the first
            // fragment and the encoder's lead.
            EXPECT_LT(reported, 16000);
            continue;
        }
        std::int64_t samples = 0;
        try {
            samples = AudioFileWriter::makeOrdinary(path);
        } catch (const FileError &e) {
            // A kill inside the very first fragment's header.
            EXPECT_LT(reported, 16000) << e.what();
            continue;
        }
        const std::optional<std::vector<float>> back = readBackOrNone(path);
        ASSERT_TRUE(back.has_value());
        // All but about the last second before the kill, and never more than
        // the child can have written after its last report.
        EXPECT_GE(std::int64_t(back->size()), reported - 16000) << reported;
        EXPECT_LT(std::int64_t(back->size()), reported + 16000 + 2 * 1024) << reported;
        EXPECT_GE(std::int64_t(back->size()), samples);
        if (back->size() >= 16000) {
            const std::vector<float> head(speech.begin(), speech.begin() + 16000);
            const std::vector<float> got(back->begin(), back->begin() + 16000);
            EXPECT_GT(test::bestCorrelation(head, got, 1100).value, 0.9);
        }
    }
}
