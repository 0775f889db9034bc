#pragma once
// Changing the data root: asks whether to move the data of the current root
// when it holds any, moves it off the GUI thread (a move across file systems
// copies every file, and the window keeps painting and shows progress), then
// stores the new choice and makes the history pages reload.
//
// Refused while a practice session is busy: a take being recorded or saved
// writes into the current root by path, and moving the root under it would
// split or lose that take. One change runs at a time in the whole
// application (AppState::storageStage): a second one asked for while a
// question is open or the data moves is refused with a message. The answer
// to the question acts on the data root in force when it is given, and a
// move that has begun finishes and is stored even when the page that
// started it is gone.
//
// The move keeps its plan beside "config.json" (StorageMove) until the new
// root is stored, so a process that ends in the middle leaves nothing the
// next start does not finish. A move that fails goes back to the old root.
// While a plan of an unfinished move is still on disk, no other change is
// made: the next start finishes that one first.
#include "storage/StorageMigrator.h"
#include "storage/StorageMove.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace lark {

class AppState;
class Presenter;

class StorageChange : public QObject {
    Q_OBJECT
public:
    // The migration question goes through `presenter`, the window's own.
    StorageChange(AppState &app, Presenter &presenter, QObject *parent = nullptr);
    ~StorageChange() override;

    // The title of the note on a move that left some entries behind.
    static inline const QString resultTitle = QStringLiteral("迁移完成");
    static inline const QString &unfinishedMessage = StorageMoveJournal::unfinishedMessage;
    static inline const QString busyMessage = QStringLiteral("正在练习，暂时不能更换历史记录目录；请先结束本次练习。");

    // `target` becomes the data root; `custom` is stored as the choice (none:
    // the default root).
    void change(const QString &target, const std::optional<QString> &custom);
    // Whether data moves, whoever started the move.
    bool isMigrating() const;

    // The outcome of a move, as the user reads it: none when nothing needs
    // saying.
    static std::optional<QString> resultMessage(const StorageMigrator::Result &result);
    static bool sameFolder(const QString &a, const QString &b);

signals:
    void migratingChanged(bool migrating);
    // A move has ended, stored or failed (also one another page started).
    void finished();

private:
    void answer(int answer, const QString &target, const std::optional<QString> &custom);
    void migrate(const QString &oldRoot, const QString &target, const std::optional<QString> &custom);
    static void store(AppState &app, const std::optional<QString> &custom);
    static void finishMove(AppState &app, const StorageMove::Outcome &outcome, const std::optional<QString> &custom,
                           const QString &configDirectory);

    AppState &m_app;
    // For the destructor: the page may outlive the state at shutdown.
    QPointer<AppState> m_appAlive;
    // This object's question is the open one.
    bool m_asking = false;
    Presenter &m_presenter;
    bool m_migrating = false;
};

} // namespace lark
