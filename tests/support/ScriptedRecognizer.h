#pragma once
// A recogniser that replays a script instead of listening: each step is an
// update (partial or final) given out as soon as the audio fed to the take
// passes its time, so live captions and final results are the same on every
// run whatever the audio holds. It runs inside the real recogniser service,
// on its worker thread, exactly where a loaded model would. Every take and
// every re-transcription of a file replays the same script from its start;
// the end of a take turns the words of the utterance still open into its
// final result, as a streaming model does.
//
// Tokens: one per character of the text, timed evenly across the utterance
// (from the previous final's time to the step's), so the timed characters
// the scorers see are predictable too.
#include "audio/ASRModel.h"
#include "audio/RecognitionEngine.h"
#include "audio/RecognizerOptions.h"
#include "audio/SpeechRecognizer.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace lark::test {

struct ScriptStep {
    double at = 0; // seconds of fed audio
    QString text;
    bool isFinal = false;
};

struct RecognitionScript {
    QList<ScriptStep> steps;

    // A reading of `sentences` in turn: each grows as partials (one more
    // character every `perCharacter` seconds from `start`) and ends in a
    // final holding the whole sentence.
    static RecognitionScript reading(const QStringList &sentences, double start = 0.5, double perCharacter = 0.25);
    // The texts of its finals, in order.
    QStringList finalTexts() const;
};

// The script, shared by every engine the factory makes, and what was asked
// of it. Thread-safe: engines read it on the recogniser's thread.
// Must outlive the recognisers it makes.
class ScriptedRecognition {
public:
    ScriptedRecognition() = default;
    explicit ScriptedRecognition(RecognitionScript script) : m_script(std::move(script)) {}

    void setScript(RecognitionScript script);
    RecognitionScript script() const;

    // Engines for SpeechRecognizer: each replays the script current when a
    // take starts.
    SpeechRecognizer::Factory factory();
    // A recogniser service running such engines.
    std::unique_ptr<SpeechRecognizer> makeRecognizer();

    // Every model load, in order: the model's name and its options.
    struct Load {
        QString model;
        RecognizerOptions options;
    };
    QList<Load> loads() const;

private:
    class Engine;
    mutable std::mutex m_mutex;
    RecognitionScript m_script;
    QList<Load> m_loads;
};

// Tokens of `text`: one per character, timed evenly over [from, to].
QList<TimedToken> evenTokens(const QString &text, double from, double to);

} // namespace lark::test
