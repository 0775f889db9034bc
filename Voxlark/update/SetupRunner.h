#pragma once
// The download step of the first-run setup: the chosen speech model and local
// model file, downloaded one after the other, each shown as one item with its
// progress, state and retry note. What is already installed is passed over;
// the first failure stops the run, and running again resumes with the item
// that failed. Lives on the GUI thread; the setup screen observes it.
#include "llm/LocalLLM.h"
#include "models/CatalogModel.h"
#include "state/Observable.h"
#include "state/ProgressThrottle.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class AppState;
class ModelDownloader;

class SetupRunner : public Observable {
    Q_OBJECT

public:
    enum class Field { Items, IsRunning, Asr, Llm };

    struct State {
        enum class Kind { pending, running, done, failed };
        Kind kind = Kind::pending;
        QString message; // failed only: the error's description

        static State pending() { return {}; }
        static State running() { return {Kind::running, {}}; }
        static State done() { return {Kind::done, {}}; }
        static State failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const State &) const = default;
    };

    struct Item {
        QString id;     // the speech model's name, or the local model's file
        QString title;  // "语音识别 · " + name, "本地 AI 评价 · " + title
        QString detail; // the size: N + " MB"
        double progress = 0;
        State state;
        std::optional<QString> note; // the retry note of the running download
        bool operator==(const Item &) const = default;
    };

    explicit SetupRunner(QObject *parent = nullptr);
    ~SetupRunner() override;

    const QList<Item> &items() const { return m_items; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<CatalogModel> &asr() const { return m_asr; }
    const std::optional<LocalLLMModel> &llm() const { return m_llm; }

    ModelDownloader &asrDownloader() { return *m_asrDownloader; }
    ModelDownloader &llmDownloader() { return *m_llmDownloader; }

    // Stores the choices, builds the item list afresh (the speech item first)
    // and runs it. A run of an earlier list that is still winding down (an
    // unpack is never interrupted) is told to stop; the new run begins as soon
    // as it has ended, and the old run never touches the new list.
    void start(std::optional<CatalogModel> asr, std::optional<LocalLLMModel> llm, AppState &app);
    // Starts a run over the current list unless one is active; returns at
    // once. Items already done are passed over, so this retries after a
    // failure or a cancel.
    void run(AppState &app);
    // Stops the run: the download in flight ends as a cancellation (its item
    // goes back to pending), and a run between items ends before the next.
    void cancel();

    // Callable from any thread; applied on the GUI thread to the item of that
    // id, if it is still in the list and running. Progress reaches the list
    // at most about ten times a second per item (the last value always does)
    // and clears the retry note.
    void setProgress(const QString &id, double value);
    void setNote(const QString &id, const QString &text);

    // The speech model's name when its item is done; none otherwise.
    std::optional<QString> readyASR() const;
    // The local model's file when its item is done; none otherwise.
    std::optional<QString> readyLLM() const;
    // A non-empty list with every item done.
    bool allDone() const;

    // The item texts.
    static Item asrItem(const CatalogModel &model);
    static Item llmItem(const LocalLLMModel &model);

    // Shortest gap between two progress updates of one item, in ms.
    static constexpr int progressInterval = ProgressThrottle::defaultInterval;

private:
    struct Control;
    struct Settings {
        QString modelsDir;
        QString supportDir;
        QString mirror;
        QString hfMirror;
    };

    static QCoro::Task<void> loop(QPointer<SetupRunner> self, QPointer<AppState> app,
                                  std::shared_ptr<ModelDownloader> asrDownloader,
                                  std::shared_ptr<ModelDownloader> llmDownloader, Settings settings,
                                  std::shared_ptr<Control> control);
    // Downloads the item at `index`; throws what the downloader threw.
    static QCoro::Task<void> download(QPointer<SetupRunner> self, std::shared_ptr<ModelDownloader> asrDownloader,
                                      std::shared_ptr<ModelDownloader> llmDownloader, Settings settings, QString id,
                                      bool speech);

    void begin(AppState &app);
    void ended(const std::shared_ptr<Control> &control);
    bool owns(const std::shared_ptr<Control> &control) const;
    int indexOf(const QString &id) const;
    void setItems(QList<Item> items);
    void changeItem(int index, const std::function<void(Item &)> &change);
    void setRunning(bool running);
    void applyProgress(const QString &id, double value);
    void showProgress(double value);

    QList<Item> m_items;
    bool m_isRunning = false;
    std::optional<CatalogModel> m_asr;
    std::optional<LocalLLMModel> m_llm;
    // Shared with the run that uses them, so a run outlives the runner's
    // destruction safely (it is cancelled and finds the runner gone).
    std::shared_ptr<ModelDownloader> m_asrDownloader;
    std::shared_ptr<ModelDownloader> m_llmDownloader;
    // The active run, if any, and which list it works on.
    std::shared_ptr<Control> m_active;
    quint64 m_listGeneration = 0;
    // A run asked for while a superseded one was still active.
    QPointer<AppState> m_pendingRun;

    // Items download one at a time: the throttle serves the item whose
    // progress came last, and starts afresh for the next one.
    QString m_progressItem;
    ProgressThrottle m_progressThrottle;
};

} // namespace lark
