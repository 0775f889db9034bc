#pragma once
// Pronunciation scores of a read-aloud take from the acoustic evidence of the
// recording rather than from the recogniser's text (a goodness-of-
// pronunciation measure): the CTC model's posteriors are force-aligned with
// the passage's characters; each character is judged by how probable it was
// where it was aligned and by how far the best other token around it beat it;
// a calibration turns that into 0–100, and a greedy reading of the same
// posteriors, aligned as text with the passage, tells a skipped character
// from a misread one. The result is summarised like the alignment scorer's.
#include "audio/ASRModel.h"
#include "config/CharScore.h"
#include "scoring/CTCModel.h"
#include "scoring/CTCTokens.h"
#include "scoring/LogPosteriors.h"
#include "scoring/ReadAloudResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

// The measure of one Chinese character of the passage.
struct CharGOP {
    QString character;
    qsizetype index = 0;  // position among all characters of the passage
    bool inVocab = false; // whether the model has a token for it
    double lpp = 0;       // best log posterior on its aligned frames (≤ 0)
    double margin = 0;    // lpp minus the strongest competing token around it
    double startSec = 0;
    double endSec = 0;

    friend bool operator==(const CharGOP &, const CharGOP &) = default;
};

namespace GOPScorer {

struct Calibration {
    double floorLPP = -12;   // the log posterior that maps to 0
    double okScore = 60;     // scores at or above it are ok
    double missedScore = 18; // below it a character the reader skipped is missed

    friend bool operator==(const Calibration &, const Calibration &) = default;
};

struct Measurement {
    QList<CharGOP> chars; // in passage order
    double forcedLL = 0;  // log-likelihood of the forced path
    double freeLL = 0;    // log-likelihood of the unconstrained best path
};

// Reads the recording (any audio file; decoded and resampled whole into
// memory), loads the model with inferenceThreads() threads, and scores.
// Throws GOPError::tooShort when the recording cannot hold the passage (or
// the passage has no character the model knows), the OrtErrors of CTCModel,
// and the file and conversion errors of the audio reader unchanged.
// Synchronous and CPU-heavy: run it in the background (scoreInBackground).
ReadAloudResult score(const QString &reference, const QString &audioPath, const ASRModel &model,
                      const Calibration &calibration = {});

// score() on the thread pool, awaited on the caller's thread; its errors
// arrive with their types.
QCoro::Task<ReadAloudResult> scoreInBackground(QString reference, QString audioPath, ASRModel model,
                                               Calibration calibration = {});

// Scores from 16 kHz mono samples already in memory (the audio-file step of
// score() left out).
ReadAloudResult scoreSamples(const QString &reference, std::span<const float> samples, const ASRModel &model,
                             const Calibration &calibration = {});

// Scores from posteriors; none when no alignment exists. The blank is id 0.
std::optional<ReadAloudResult> score(const QString &reference, const LogPosteriors &lp, const CTCModel &ctc,
                                     const Calibration &calibration = {});
std::optional<ReadAloudResult> score(const QString &reference, const LogPosteriors &lp, const CTCTokens &tokens,
                                     const Calibration &calibration = {});

// The per-character measures, or none when no alignment exists (also when
// the passage has no Chinese character with a token).
std::optional<Measurement> measure(const QString &reference, const LogPosteriors &lp, const CTCModel &ctc);
std::optional<Measurement> measure(const QString &reference, const LogPosteriors &lp, const CTCTokens &tokens);

// The score of one measured character: skipped (100, no times) when out of
// the vocabulary; otherwise the calibrated score, ok at or above okScore,
// missed with 0 below missedScore when the text alignment (textStatus) also
// missed it, else substituted; with the character's times.
CharScore charScore(const CharGOP &gop, CharStatus textStatus, const Calibration &calibration);

// Intra-op threads of the model: as many as the machine has, at most 8.
int inferenceThreads();

} // namespace GOPScorer

} // namespace lark
