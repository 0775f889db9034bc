#pragma once
// A change of the data root that moves its data, made so that the process
// ending at any instant (killed, the power cut, the session logging out)
// never loses the data's place.
//
// The plan is written to "storage-move.json" beside "config.json" before the
// first entry moves; each copy to another file system is noted there before
// it begins; the plan is removed only once "config.json" names the new root.
// A start that finds the plan finishes the move before anything reads the
// data (StorageMoveRecovery), so every record and bank is then found once,
// in the folder "config.json" names.
#include "storage/StorageMigrator.h"

#include <QString>
#include <optional>

namespace lark {

struct AppConfig;
class ConfigStore;

struct StorageMovePlan {
    QString from;
    QString to;
    // The data root the configuration stores once the move is done (none:
    // the default one).
    std::optional<QString> custom;
    // Set when the first user takes over the data kept directly in the
    // root: `from` is the root, `to` that user's folder inside it, and the
    // move is done once the configuration lists the user.
    std::optional<QString> user;
    bool operator==(const StorageMovePlan &) const = default;
};

class StorageMoveJournal {
public:
    static inline const QString fileName = QStringLiteral("storage-move.json");
    // Why no other move begins while a plan is on disk: the next start
    // finishes that one first, and a second plan would replace it.
    static inline const QString unfinishedMessage =
        QStringLiteral("上次的迁移还没有完成，请重新启动禾声，启动时会先完成它。");

    // The copy to another file system that was in hand when the journal was
    // last written: the entry is whole at `source` until `target` exists,
    // and `staging` is never complete data.
    struct Copy {
        QString source;
        QString target;
        QString staging;
        bool operator==(const Copy &) const = default;
    };
    struct Contents {
        StorageMovePlan plan;
        std::optional<Copy> copy;
    };

    explicit StorageMoveJournal(const QString &configDirectory);

    QString path() const { return m_path; }
    bool exists() const;
    // The plan; none when there is none. DecodeError when the file is there
    // but cannot be read as a plan.
    std::optional<Contents> read() const;
    // Written atomically and flushed; FileError on failure.
    void begin(const StorageMovePlan &plan);
    // Written atomically, not flushed: it guards against the process
    // ending, and a flush per entry would cost more than the copy. (After a
    // power cut a stale note at worst leaves the remains of a source whose
    // whole copy is in the new root.)
    void noteCopy(const StorageMovePlan &plan, const Copy &copy);
    // The move is over; the plan goes. FileError when it cannot be removed.
    void finish();

private:
    void write(const Contents &contents, bool flush);
    QString m_path;
};

class StorageMove {
public:
    StorageMove() = delete;

    struct Outcome {
        StorageMigrator::Result result;
        // The move failed: the error's text, the entries moved before it
        // went back and the plan is gone (`movedBack` of them); or, when even
        // that failed, the plan stays for the next start to finish.
        std::optional<QString> error;
        int movedBack = 0;
        // Asked to stop: the plan stays, and the next start finishes it.
        bool stopped = false;
        // The plan is still on disk: the caller stores the new root and
        // then calls StorageMoveJournal::finish() (on success), or leaves it
        // to the next start.
        bool planKept = false;
    };

    // Moves the data of plan.from into plan.to on the calling thread, with
    // the plan written first. MigrationError sameOrNested (nothing touched,
    // no plan written) when plan.to is plan.from or inside it. `control`'s
    // progress and stop are used; its copy hook is the journal's.
    static Outcome run(StorageMoveJournal &journal, const StorageMovePlan &plan,
                       const StorageMigrator::Control &control);

    // After a run ended in the middle of a copy: a half-made copy goes, and
    // when the copy had taken the target's name, whatever is left of its
    // source goes.
    static void settleCopy(const StorageMoveJournal::Copy &copy);
};

// At start-up, before anything reads the history: finishes a move the last
// run left unfinished and says what it did.
class StorageMoveRecovery {
public:
    StorageMoveRecovery() = delete;

    struct Outcome {
        bool found = false;
        // The data is all in plan.to and `config` names it.
        bool completed = false;
        // Asked to stop (the process is ending): the plan stays for the next
        // start, and nothing needs saying.
        bool stopped = false;
        StorageMigrator::Result result;
        // For the learner (plain text); empty when no plan was found.
        QString title;
        QString notice;
    };

    static inline const QString completedTitle = QStringLiteral("已完成上次的迁移");
    static inline const QString failedTitle = QStringLiteral("上次的迁移没能完成");

    // Finishes the move of the plan in `store`'s folder: settles the copy in
    // hand, clears half-made copies, moves what is left, stores plan.custom
    // as the data root in `config` and saves it, and removes the plan. When
    // the new root is gone or the move fails, the configuration keeps the
    // old root and the plan stays for the next start. Never throws.
    static Outcome run(ConfigStore &store, AppConfig &config,
                       const StorageMigrator::Control &control = StorageMigrator::Control());
    // The same on the configuration in `configDirectory`, before the
    // application state reads it, and safe on any thread: the keyring is
    // left alone (the one change made is the data root; every API key stays
    // where it is, in the keyring or in the file).
    static Outcome run(const QString &configDirectory, const QString &defaultStorageDirectory,
                       const StorageMigrator::Control &control = StorageMigrator::Control());
    // Where the unfinished move in `configDirectory` goes; none when no plan
    // is on disk or it cannot be read.
    static std::optional<QString> pendingTarget(const QString &configDirectory);
};

} // namespace lark
