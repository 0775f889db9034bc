#pragma once
// Tiny fake speech models generated at test time by fake_models.py (run with
// the system python that has python3-onnx), and the noise-burst audio they
// recognise as "你".
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace lark::test {

// Runs fake_models.py with the arguments; throws std::runtime_error with the
// script's output when it fails.
void runFakeModelScript(const QStringList &args);

// silero VAD v5 stand-in at path (flags: "--wrong-input-names"). Returns path.
QString makeFakeSileroVad(const QString &path, const QStringList &flags = {});

// FireRedASR2 CTC stand-in (model.onnx + tokens.txt) in dir, which is created.
// Flags: "--no-model-type", "--means" N, "--no-subsampling", "--subsampling" K,
// "--extra-input", "--file" NAME, "--drop-meta" KEY, "--int32-length",
// "--tones" (low tones read as "你", high tones as "好"), "--flat-output",
// "--double-output"; see fake_models.py. Returns dir.
QString makeFakeFireRedCtc(const QString &dir, const QStringList &flags = {});

// Streaming zipformer2 CTC stand-in in dir (flags: "--drop-meta" KEY). Returns dir.
QString makeFakeZipformer2Ctc(const QString &dir, const QStringList &flags = {});
// The same stand-in, spelling `sentence` whatever it hears: the n-th loud
// output frame (40 ms) of an utterance reads as the sentence's n-th character,
// later ones as blank. No character may follow itself. Returns dir.
QString makeSpellingZipformer2Ctc(const QString &dir, const QString &sentence);

// Overwrites path with bytes that are not an ONNX model.
void writeGarbage(const QString &path, int bytes = 4096);
// Cuts the file at path down to its first half.
void truncateToHalf(const QString &path);

// Silence at 16 kHz with deterministic noise (amplitude 0.3) in the given
// [start, end) second ranges.
std::vector<float> noiseBursts(double totalSeconds, const QList<std::pair<double, double>> &bursts);

} // namespace lark::test
