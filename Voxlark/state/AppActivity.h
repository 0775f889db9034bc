#pragma once
// Work that runs application-wide and must not overlap, whichever window or
// page started it: the change of the data root (its question, then the move
// of the data) and the downloads of models. One instance per application
// state, made on first use as a child of it. Lives on the GUI thread; pages
// follow it through observe().
#include "state/Observable.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class AppState;

class AppActivity : public Observable {
    Q_OBJECT

public:
    enum class Field { StorageStage, ModelDownloads, BankImports, MoveProgress };

    // Where a change of the data root stands: its question about moving the
    // data is open, or the data is moving off the GUI thread.
    enum class StorageStage { idle, asking, moving };

    static inline const QString storageChangeRunningMessage =
        QStringLiteral("历史记录目录正在更换，请等这次更换完成后再试。");
    static inline const QString dataMovingMessage = QStringLiteral("正在迁移历史记录和题库，请等迁移完成后再试。");
    static inline const QString bankImportRunningMessage = QStringLiteral("正在导入题库，请等导入完成后再试。");
    static inline const QString downloadRunningMessage = QStringLiteral("「%1」正在下载中，请等这次下载结束后再试。");

    // The application state's one instance.
    static AppActivity &of(AppState &app);

    // One change of the data root runs at a time.
    StorageStage storageStage() const { return m_storageStage; }
    void setStorageStage(StorageStage stage);
    // How far the data move is: entries handled of all there are (both 0
    // before it has counted them).
    struct MoveProgress {
        int done = 0;
        int total = 0;
        bool operator==(const MoveProgress &) const = default;
    };
    const MoveProgress &moveProgress() const { return m_moveProgress; }
    void setMoveProgress(MoveProgress progress);
    // The data move's worker: whoever ends the process asks it to stop
    // (it ends after the entry in hand, its plan kept for the next start)
    // and waits for it, so that no process outlives its window with the
    // data half moved and its single-instance lock given up.
    void setMoveWorker(QFuture<void> worker, std::shared_ptr<std::atomic<bool>> stop);
    void stopMove();
    bool isMoveStopRequested() const;
    // Blocks until the worker has returned (at the end of the process).
    void waitForMoveWorker();

    // Runs `ended` (on the GUI thread, while `context` lives) each time a
    // move of the data ends, however it ended. A page or session that
    // showed a refusal because the data was moving takes it back there.
    static void onMoveEnded(AppState &app, QObject *context, std::function<void()> ended);
    // Whether a message is (or ends in) such a refusal.
    static bool isMoveRefusal(const std::optional<QString> &message);

    // While the data moves, everything that would write into either root (a
    // take, a bank import, edit or deletion, a record deletion, the users'
    // folders) is refused with this text; none when nothing moves.
    std::optional<QString> dataMoveRefusal() const;

    // Downloads of models in flight (the setup screen, the models page), by
    // the model's id: a catalogue entry's name or a local model file's name.
    // Two downloads of one model would clear each other's staging folder or
    // replace each other's finished folder, so a second one is refused:
    // claim returns false when one runs already. Whoever claimed releases
    // once, however the download ended.
    // Bank imports write into the user's folder off the GUI thread. Each
    // holds a claim for as long as its worker runs (the claim ends on the
    // worker, whether or not the page that started it still exists); while
    // any runs, the data root is not changed and no user's folder is renamed
    // or removed under it.
    std::shared_ptr<void> claimBankImport();
    bool isImportingBanks() const { return m_bankImports > 0; }
    // What refuses a change of the data root or of a user's folder: a move
    // of the data, else a running bank import; none when neither runs.
    std::optional<QString> dataWriteRefusal() const;

    bool isDownloadingModel(const QString &id) const { return m_modelDownloads.contains(id); }
    bool claimModelDownload(const QString &id);
    void releaseModelDownload(const QString &id);

private:
    explicit AppActivity(QObject *parent);

    StorageStage m_storageStage = StorageStage::idle;
    MoveProgress m_moveProgress;
    QFuture<void> m_moveWorker;
    std::shared_ptr<std::atomic<bool>> m_moveStop;
    QSet<QString> m_modelDownloads;
    int m_bankImports = 0;
};

} // namespace lark
