#pragma once
// One practice session end to end, without a window: the application state
// built over a SessionEnvironment (private folders, the microphone playing a
// fixture, the scripted recogniser), with helpers that run a take to a known
// point. Header-only, because it needs the application state: include it from
// the state and session tests only.
#include "audio/SpeechRecorder.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakeAPIKeyStore.h"
#include "support/FakeMediaPlayer.h"
#include "support/SessionEnvironment.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <memory>
#include <stdexcept>

namespace lark::test {

class SessionHarness : public SessionEnvironment {
public:
    // Installs the fake streaming model unless told not to; the application
    // state is made by makeApp(), after the test has arranged the folders.
    explicit SessionHarness(bool streamingModel = true)
    {
        if (streamingModel)
            installStreamingModel();
    }

    // Writes the configuration (config() unless given) and starts the
    // application state on it, with this harness's recorder.
    AppState &makeApp(std::optional<AppConfig> configuration = std::nullopt)
    {
        writeConfig(configuration.value_or(config()));
        AppServices services;
        services.configDirectory = configDirectory();
        services.defaultStorageDirectory = storageDirectory();
        services.keyStore = std::make_shared<FakeAPIKeyStore>();
        services.settingsPath = QDir(root()).filePath(QStringLiteral("settings.ini"));
        const QString legacy = QDir(root()).filePath(QStringLiteral("legacy"));
        services.legacyFolders =
            LegacyMigration::Folders{legacy, legacy + QStringLiteral("/share"), legacy + QStringLiteral("/Documents")};
        services.makeRecorder = [this] { return makeRecorder(m_realRecognizer); };
        services.makeUpdater = [] { return std::make_unique<Updater>(); };
        services.chatLimits = chatLimits;
        m_app = std::make_unique<AppState>(std::move(services));
        return *m_app;
    }
    AppState &app()
    {
        if (!m_app)
            throw std::logic_error("makeApp() first");
        return *m_app;
    }
    // The limits of model requests the application state is made with
    // (set before makeApp()).
    ChatLimits chatLimits;

    // Recognise with sherpa-onnx instead of the script (before makeApp()).
    void useRealRecognizer() { m_realRecognizer = true; }

    // Lets everything the recorder has heard so far reach the session. No
    // guess at how long that takes: the microphone has handed every chunk
    // played to the recogniser's queue (playTo waits for that), a call
    // through that queue returns only once the recogniser has worked through
    // them and posted its updates to this thread, and those updates (and the
    // realignment they ask for) are then delivered here.
    void settle()
    {
        SpeechRecorder &recorder = app().recorder();
        if (recorder.isRecording())
            (void)recorder.recognizer().currentModel();
        deliverPostedEvents();
    }
    // Plays the take up to `seconds` (all of it when infinite) and settles.
    bool playTo(double seconds)
    {
        capture.playTo(seconds);
        const bool played = capture.waitPlayed(seconds);
        settle();
        return played;
    }
    bool playAll() { return playTo(std::numeric_limits<double>::infinity()); }

    // The players of the sessions' recordings.
    FakeMediaPlayerFactory players;

private:
    std::unique_ptr<AppState> m_app;
    bool m_realRecognizer = false;
};

} // namespace lark::test
