/*
 * Makes and measures audio for tests, running sox, espeak-ng and ffprobe as child processes
 * through runTool, which blocks until the program ends. What a tool prints is either raw float
 * samples, turned into a vector by floatsOf, or JSON. The sine generator and the correlation work
 * in memory alone.
 */
#include "support/AudioFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace lark::test {

namespace {
std::vector<float> floatsOf(const QByteArray &raw)
{
    // The division drops an incomplete last sample: 10 bytes give 2 floats.
    std::vector<float> out(std::size_t(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}
} // namespace

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        throw std::runtime_error(("cannot start " + program).toStdString());
    // A program that reads standard input now sees its end; otherwise it could block the wait
    // below, which has no time limit.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(
            (program + " " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(process.readAllStandardError()))
                .toStdString());
    return process.readAllStandardOutput();
}

std::vector<float> sine(double frequency, double rate, double seconds, float amplitude)
{
    // Rounds to the nearest whole sample: 0.5 s at 16000 Hz gives 8000.
    std::vector<float> out(std::size_t(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return out;
}

QString soxSine(const QString &dir, const QString &name, int rate, int channels, double seconds, double frequency,
                const QString &encoding, int bits)
{
    const QString path = QDir(dir).filePath(name);
    // With -n sox reads no input and synth makes the signal; the options before the path describe
    // the output file. The volume of 0.5 matches the default amplitude of sine().
    runTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
             QString::number(channels), QStringLiteral("-e"), encoding, QStringLiteral("-b"), QString::number(bits),
             path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
             QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.5")});
    return path;
}

std::vector<float> soxSamples(const QString &path)
{
    return floatsOf(
        runTool(QStringLiteral("sox"), {path, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-")}));
}

std::vector<float> espeakSpeech(const QString &dir, const QString &text)
{
    // The name is fixed, so a second call with the same folder replaces the earlier file.
    const QString voice = QDir(dir).filePath(QStringLiteral("espeak.wav"));
    runTool(QStringLiteral("espeak-ng"),
            {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("-w"), voice, text});
    return speechSamples(voice);
}

std::vector<float> speechSamples(const QString &path)
{
    return floatsOf(runTool(QStringLiteral("sox"),
                            {path, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"),
                             QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-")}));
}

QJsonObject ffprobe(const QString &path)
{
    const QByteArray json =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    const QJsonArray streams = doc.value(QStringLiteral("streams")).toArray();
    // When no audio stream is listed, "stream" is an empty object rather than an error.
    return {{QStringLiteral("stream"), streams.isEmpty() ? QJsonObject() : streams.first().toObject()},
            {QStringLiteral("format"), doc.value(QStringLiteral("format"))}};
}

Correlation bestCorrelation(const std::vector<float> &a, const std::vector<float> &b, int maxLag)
{
    Correlation best;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // A positive lag means b runs late: at lag 2, a[0] meets b[2]. The index is signed so
            // that pairs before the start of b can be skipped.
            const long j = long(i) + lag;
            if (j < 0 || j >= long(b.size()))
                continue;
            ab += double(a[i]) * b[std::size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[std::size_t(j)]) * b[std::size_t(j)];
        }
        // Both energies cover just the overlap, so loudness cancels out: {1, 2} against {2, 4} at
        // lag 0 gives 10 / sqrt(5 * 20) = 1. Silence or no overlap counts as 0 instead of dividing
        // by zero.
        const double value = (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : 0;
        // On a tie the earliest, most negative lag stays. Without a positive correlation the
        // result remains value 0 at lag 0.
        if (value > best.value)
            best = {value, lag};
    }
    return best;
}

} // namespace lark::test
