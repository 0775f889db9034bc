#pragma once
// The one loaded speech recogniser of the process and its serial worker
// thread "emberline.asr". A model stays loaded across takes until other options
// or another model are asked for. Audio is handed over without waiting; the
// updates of a take reach the callback on the worker thread.
#include "audio/ASRModel.h"
#include "audio/ASRUpdate.h"
#include "audio/RecognitionEngine.h"
#include "audio/RecognizerOptions.h"
#include "audio/SherpaRecognizer.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lark {

class SerialQueue;

class SpeechRecognizer {
public:
    using UpdateHandler = std::function<void(const ASRUpdate &)>;
    // Makes a recogniser (SherpaRecognizer unless a test swaps in its own
    // engine); called on the worker thread.
    using Factory = std::function<std::unique_ptr<RecognitionEngine>(const ASRModel &, const RecognizerOptions &)>;

    SpeechRecognizer();
    explicit SpeechRecognizer(Factory factory);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    // Loads the model for these options unless it is loaded already (then
    // only a new take is started). Throws the recogniser's SherpaError; after
    // a failure nothing is loaded.
    QCoro::Task<void> prepare(ASRModel model, RecognizerOptions options);
    // Starts a take and installs the callback (called on the worker thread).
    void begin(UpdateHandler onUpdate);
    // Hands over one chunk of 16 kHz mono samples; dropped outside a take.
    void feed(std::vector<float> samples);
    // Ends the take: its last final update, never passed to the callback.
    QCoro::Task<ASRUpdate> endDetailed();
    QCoro::Task<QString> end();
    // Drops the loaded recogniser.
    void unload();
    // The loaded model; waits for the worker to reach the read.
    std::optional<ASRModel> currentModel() const;

    // Folder path (length-prefixed), "|", and all eight options.
    static QString cacheKey(const ASRModel &model, const RecognizerOptions &options);

private:
    struct State {
        std::unique_ptr<RecognitionEngine> recognizer;
        std::optional<QString> loadedKey;
        UpdateHandler onUpdate;
    };

    Factory m_factory;
    std::shared_ptr<State> m_state;       // touched only by jobs on the queue
    std::unique_ptr<SerialQueue> m_queue; // destroyed first: runs what is queued, then stops
};

} // namespace lark
