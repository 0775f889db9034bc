/*
 * Checks that reading an audio file hands over 16 kHz mono float samples in chunks of the
 * requested length, and that unreadable input ends in a FileError. The input comes from sox, from
 * takes written by AudioFileWriter, or from bytes put together by hand. Most tests collect the
 * chunks through readInChunks and check the chunk sizes apart from the joined samples. The failure
 * tests call the reader directly, so that what was delivered before an exception can still be
 * counted.
 */
#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "support/AudioFixtures.h"
#include "util/LarkError.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace lark;

namespace {

// Keeps the chunk boundaries, which are lost once the samples are joined.
struct ReadResult {
    std::vector<std::size_t> chunkSizes;
    std::vector<float> samples;
};

ReadResult readInChunks(const QString &path, double chunkSeconds = 0.1)
{
    ReadResult r;
    // The callback writes into a local by reference, so this relies on read making its last call
    // before it returns. If read throws, the chunks collected so far are lost with r.
    AudioFileReader::read(path, chunkSeconds, [&](std::vector<float> chunk) {
        r.chunkSizes.push_back(chunk.size());
        r.samples.insert(r.samples.end(), chunk.begin(), chunk.end());
    });
    return r;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened; a search in it then finds nothing.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A length of 0 seconds gives a finished file without any sound, which is not the same as a file
// of zero bytes.
QString writeTake(const QString &path, double seconds)
{
    AudioFileWriter writer(path);
    writer.write(test::sine(440, 16000, seconds));
    writer.close();
    return path;
}

} // namespace

TEST(AudioFileReader, CutsASixteenKilohertzWavIntoTenthSecondChunksUnchanged)
{
    QTemporaryDir dir;
    const QString wav = test::soxSine(dir.path(), QStringLiteral("q.wav"), 16000, 1, 0.25, 440);
    const ReadResult r = readInChunks(wav);
    // 0.25 s at 16000 Hz is 4000 samples: two full chunks of 1600 and a last, shorter one of 800.
    EXPECT_EQ(r.chunkSizes, (std::vector<std::size_t>{1600, 1600, 800}));
    // 16-bit samples become floats exactly as sox converts them; nothing else
    // touches them.
    const std::vector<float> expected = test::soxSamples(wav);
    // The sizes must match before the memcmp, which would otherwise read past the shorter vector.
    ASSERT_EQ(r.samples.size(), expected.size());
    EXPECT_EQ(std::memcmp(r.samples.data(), expected.data(), expected.size() * sizeof(float)), 0);
}

TEST(AudioFileReader, PassesSixteenKilohertzMonoFloatThroughBitExactly)
{
    QTemporaryDir dir;
    const QString wav =
        test::soxSine(dir.path(), QStringLiteral("f.wav"), 16000, 1, 0.5, 1234.5, QStringLiteral("floating-point"), 32);
    const std::vector<float> expected = test::soxSamples(wav);
    ASSERT_EQ(expected.size(), 8000u);
    const ReadResult r = readInChunks(wav, 0.07);
    // 0.07 s is 1120 frames; seven chunks make 7840, which leaves 160 of the 8000.
    EXPECT_EQ(r.chunkSizes, (std::vector<std::size_t>{1120, 1120, 1120, 1120, 1120, 1120, 1120, 160}));
    ASSERT_EQ(r.samples.size(), expected.size());
    EXPECT_EQ(std::memcmp(r.samples.data(), expected.data(), expected.size() * sizeof(float)), 0);
}

TEST(AudioFileReader, ConvertsOtherRatesAndChannelsToSixteenKilohertzMono)
{
    struct Case {
        int rate;
        int channels;
        const char *encoding;
        int bits;
    };
    // Covers a whole-number ratio down to 16 kHz, a fractional one and a step up, with both
    // channel counts and three sample formats.
    const Case cases[] = {
        {48000, 2, "floating-point", 32},
        {44100, 1, "signed-integer", 16},
        {8000, 2, "signed-integer", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bit");
        QTemporaryDir dir;
        const QString wav = test::soxSine(dir.path(), QStringLiteral("in.wav"), c.rate, c.channels, 1.0, 440,
                                          QString::fromUtf8(c.encoding), c.bits);
        const ReadResult r = readInChunks(wav);
        // Chunks of 0.1 s of the file's audio, 1600 samples each once the
        // filter is primed; at most its few samples of delay go missing.
        ASSERT_EQ(r.chunkSizes.size(), 10u);
        // Starts at 1 because the first chunk may be short while the resampling filter fills.
        for (std::size_t i = 1; i < r.chunkSizes.size(); ++i)
            EXPECT_EQ(r.chunkSizes[i], 1600u);
        EXPECT_LE(r.samples.size(), 16000u);
        // 80 samples are 5 ms, the most that may be missing at the end.
        EXPECT_GE(r.samples.size(), 16000u - 80u);
        const test::Correlation corr = test::bestCorrelation(test::sine(440, 16000, 1.0), r.samples, 8);
        EXPECT_GT(corr.value, 0.999);
        // The best match among shifts of up to 8 samples must be no shift at all, so the
        // resampler's delay does not move the sound.
        EXPECT_EQ(corr.lag, 0);
        double peak = 0;
        for (float v : r.samples)
            peak = std::max(peak, double(std::abs(v)));
        // Mixing down must keep the level: adding two equal channels without scaling would double
        // the peak to about 1.0.
        EXPECT_NEAR(peak, 0.5, 0.02);
    }
}

TEST(AudioFileReader, ReadsAnEmptyTakeAsNoAudio)
{
    QTemporaryDir dir;
    const QString path = writeTake(dir.filePath(QStringLiteral("audio.m4a")), 0);
    // No sound is not an error: the callback is not called and nothing is thrown.
    EXPECT_TRUE(readInChunks(path).chunkSizes.empty());
}

TEST(AudioFileReader, ReadsByContentNotByName)
{
    // A WAV saved under the take's name is still read as what it is.
    QTemporaryDir dir;
    const QString wav = test::soxSine(dir.path(), QStringLiteral("q.wav"), 16000, 1, 0.25, 440);
    const QString renamed = dir.filePath(QStringLiteral("audio.m4a"));
    ASSERT_TRUE(QFile::copy(wav, renamed));
    EXPECT_EQ(readInChunks(renamed).chunkSizes, (std::vector<std::size_t>{1600, 1600, 800}));
}

TEST(AudioFileReader, ReadsNothingForChunkLengthsWithoutAWholeFrame)
{
    QTemporaryDir dir;
    const QString wav = test::soxSine(dir.path(), QStringLiteral("q.wav"), 16000, 1, 0.25, 440);
    // Half a frame (1/32000 s), zero, negative and NaN give no usable length. 1e12 s is too long
    // instead, 1.6e16 frames, and also yields nothing rather than the whole file as one chunk.
    for (double seconds : {0.0, -0.1, 1.0 / 32000, std::nan(""), 1e12}) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(readInChunks(wav, seconds).chunkSizes.empty());
    }
}

TEST(AudioFileReader, FailsOnFilesThatAreNotReadableAudio)
{
    QTemporaryDir dir;
    const QString take = writeTake(dir.filePath(QStringLiteral("take.m4a")), 3.0);
    const QByteArray good = readBytes(take);
    const QString wav = test::soxSine(dir.path(), QStringLiteral("other.wav"), 16000, 1, 0.25, 440);
    // The playlist and the script below name this file and other.wav. Both really exist, so a
    // reader that followed them would succeed and be caught by "no error".
    test::runTool(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav, QStringLiteral("-c:a"),
                   QStringLiteral("aac"), dir.filePath(QStringLiteral("segment.aac"))});
    QByteArray garbage(4096, '\0');
    // A fixed formula, so the garbage is the same on every run.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);

    struct Case {
        const char *name;
        // Without a value the file is not created at all; an empty array creates a file of zero
        // bytes.
        std::optional<QByteArray> bytes;
    };
    // The shortened takes keep a valid beginning. Losing only the last 600 bytes is already enough
    // for the open to fail, although most of the sound is still there.
    const Case cases[] = {
        {"missing.m4a", std::nullopt},
        {"empty.m4a", QByteArray()},
        {"garbage.m4a", garbage},
        {"header-only.m4a", good.left(16)},
        {"third.m4a", good.left(good.size() / 3)},
        {"two-thirds.m4a", good.left(good.size() * 2 / 3)},
        {"no-index.m4a", good.left(good.size() - 600)},
        {"text.m4a", QByteArrayLiteral("这不是音频文件\n")},
        // Playlists and concatenation scripts would make the reader open
        // other files or addresses named inside them.
        {"playlist.m4a",
         QByteArrayLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsegment.aac\n#EXT-X-ENDLIST\n")},
        {"script.m4a", QByteArrayLiteral("ffconcat version 1.0\nfile 'other.wav'\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (c.bytes)
            writeBytes(path, *c.bytes);
        int calls = 0;
        try {
            AudioFileReader::read(path, 0.1, [&](std::vector<float>) { ++calls; });
            ADD_FAILURE() << "no error";
        } catch (const FileError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法打开音频文件 ") + path + QStringLiteral("：")))
                << e.what();
        }
        // The failure must come before any chunk, so a caller does not get part of a file that
        // cannot be opened.
        EXPECT_EQ(calls, 0);
    }
    // A folder is not a file either.
    EXPECT_THROW(AudioFileReader::read(dir.path(), 0.1, [](std::vector<float>) {}), FileError);
}

TEST(AudioFileReader, KeepsChunksHandedOverBeforeAReadError)
{
    // Junk over the middle of the audio data: the frames before it arrive,
    // then the read stops with an error instead of crashing or going on.
    QTemporaryDir dir;
    const QString take = writeTake(dir.filePath(QStringLiteral("take.m4a")), 3.0);
    QByteArray bytes = readBytes(take);
    const qsizetype mdat = bytes.indexOf("mdat");
    // indexOf gives -1 when the tag is missing, and the offsets below would then point at
    // unrelated bytes.
    ASSERT_GT(mdat, 0);
    // Skips the four letters of the tag and leaves 6000 bytes intact, roughly the first second of
    // the take. The bytes are overwritten in place, so the file keeps its size and still opens.
    for (qsizetype i = mdat + 4 + 6000; i < mdat + 4 + 9000; ++i)
        bytes[i] = char(0xff);
    const QString damaged = dir.filePath(QStringLiteral("damaged.m4a"));
    writeBytes(damaged, bytes);
    std::size_t delivered = 0;
    try {
        AudioFileReader::read(damaged, 0.1, [&](std::vector<float> chunk) { delivered += chunk.size(); });
        ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
        // The wording differs from that of a failed open, so the error must come from the reading
        // stage.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法读取音频文件 ") + damaged + QStringLiteral("：")))
            << e.what();
    }
    EXPECT_GT(delivered, 0u);
    // 48000 is the whole take, 3 s at 16000 Hz; fewer samples show that reading stopped at the
    // damage.
    EXPECT_LT(delivered, 48000u);
}
