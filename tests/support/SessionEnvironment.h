#pragma once
// Everything a practice session needs around it in an end-to-end test, short
// of the application state itself: private configuration, data and models
// folders, fake speech models (generated once per test program and copied
// in), spoken fixtures, a microphone that plays them (WavCapture), a
// recogniser that replays a script (ScriptedRecognition), and the recorder
// built on those two. The application-state tests wrap it in their own
// harness; this part links the core library only.
#include "audio/SpeechRecorder.h"
#include "config/AppConfig.h"
#include "storage/ConfigStore.h"
#include "support/ScriptedRecognizer.h"
#include "support/WavCapture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace lark::test {

class SessionEnvironment {
public:
    // Folder names of the fake models installed by the helpers below.
    static inline const QString streamingModelName = QStringLiteral("sherpa-onnx-streaming-zipformer-ctc-fake");
    static inline const QString ctcModelName = QStringLiteral("sherpa-onnx-fire-red-asr2-ctc-fake");
    static inline const QString userName = QStringLiteral("小禾");

    SessionEnvironment();
    SessionEnvironment(const SessionEnvironment &) = delete;
    SessionEnvironment &operator=(const SessionEnvironment &) = delete;

    QString root() const { return m_dir.path(); }
    QString configDirectory() const;  // holds "config.json"
    QString storageDirectory() const; // the data root
    QString modelsDirectory() const;
    QString userDirectory() const; // <data root>/users/<userName>
    // A folder for fixtures of this test.
    QString fixturesDirectory() const;

    // Setup done, one current user, our data and models folders.
    AppConfig config() const;
    // Writes "config.json" (API keys go to an in-memory keyring).
    void writeConfig(const AppConfig &config) const;
    ConfigStore configStore() const;

    // Fake models in the models folder. The streaming one is a real tiny
    // zipformer2 CTC model that sherpa-onnx loads (it hears noise bursts as
    // "你"); the CTC one is a FireRedASR2 CTC stand-in for posterior scoring
    // (low tones read as "你", high tones as "好"). Flags as makeFakeFireRedCtc.
    // Return the folder.
    QString installStreamingModel(const QString &name = streamingModelName) const;
    QString installCtcModel(const QString &name = ctcModelName, const QStringList &flags = {"--tones"}) const;

    // Spoken fixtures, made once per test program and shared: espeak-ng
    // speech cut or padded to exactly `seconds`.
    static QString speechWav(const QString &text, double seconds);
    static QString silence(double seconds);

    // The microphone and the recogniser script the recorder uses.
    WavCapture capture;
    ScriptedRecognition recognition;
    // A recorder on `capture`, recognising through `recognition` (or, when
    // `realRecognizer`, through sherpa-onnx with whatever model it is given).
    // The environment must outlive it.
    std::unique_ptr<SpeechRecorder> makeRecorder(bool realRecognizer = false);

private:
    QTemporaryDir m_dir;
};

// Copies a folder tree; throws std::runtime_error when a file cannot be copied.
void copyTree(const QString &from, const QString &to);

} // namespace lark::test
