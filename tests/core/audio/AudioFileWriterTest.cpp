#include "audio/AudioFileWriter.h"
#include "audio/AudioFileReader.h"
#include "support/AudioFixtures.h"
#include "util/LarkError.h"

#include "support/QtPrinters.h"
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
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

    // A long take fails while appending; the failed chunk is not counted.
    AudioFileWriter longTake(dir.filePath(QStringLiteral("long.m4a")));
    const FileSizeLimit limit(4096);
    std::int64_t accepted = 0;
    bool failed = false;
    for (int i = 0; i < 60 && !failed; ++i) {
        try {
            longTake.write(second);
            accepted += 16000;
        } catch (const FileError &e) {
            failed = true;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法写入音频文件 "))) << e.what();
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(longTake.frames(), accepted);
    EXPECT_THROW(longTake.close(), FileError);
}
