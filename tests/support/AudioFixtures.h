#pragma once
// Audio fixtures made at test time: signals, files written by sox, the
// stream properties ffprobe reports, and a correlation measure for checking
// that a signal survived encoding or resampling.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace lark::test {

// Runs a program to its end and returns its standard output; throws
// std::runtime_error (with its standard error) when it cannot start or
// exits non-zero.
QByteArray runTool(const QString &program, const QStringList &arguments);

// A sine wave of `seconds` at `rate`.
std::vector<float> sine(double frequency, double rate, double seconds, float amplitude = 0.5f);

// Writes a sine-wave file with sox: `encoding` is "signed-integer" or
// "floating-point", `bits` 16 or 32. Returns the path.
QString soxSine(const QString &dir, const QString &name, int rate, int channels, double seconds, double frequency,
                const QString &encoding = QStringLiteral("signed-integer"), int bits = 16);

// Mandarin speech from espeak-ng, as 16 kHz mono 32-bit float samples.
std::vector<float> espeakSpeech(const QString &dir, const QString &text);

// The samples of a file as sox decodes them: 32-bit float, interleaved.
std::vector<float> soxSamples(const QString &path);
// The samples of a file converted by sox to 16 kHz mono 32-bit float, the
// form the recogniser takes.
std::vector<float> speechSamples(const QString &path);

// What ffprobe reports of a file: {"stream": the first audio stream,
// "format": the container}.
QJsonObject ffprobe(const QString &path);

// The largest normalised cross-correlation of b against a over lags
// -maxLag ... maxLag (1 for identical shapes), and the lag where it occurs.
struct Correlation {
    double value = 0;
    int lag = 0;
};
Correlation bestCorrelation(const std::vector<float> &a, const std::vector<float> &b, int maxLag);

} // namespace lark::test
