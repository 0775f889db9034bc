#pragma once
// Keeping a take's files in step with what its session shows: a kept take
// whose save failed, held until it is saved or left behind, and a new
// transcript replaced together with the metadata that names its model.
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "storage/HistoryStore.h"

#include <QString>
#include <functional>
#include <optional>

namespace lark {

// The file that holds an attempt's transcript, in every module.
inline const QString takeTranscriptFile = QStringLiteral("transcript.txt");

// A kept take whose files could not all be written. Its folder still carries
// the marker that hides it from the history, so nothing but the session that
// recorded it can reach it. The session completes the save before it does
// more with the take (grading it, recognising it again, polishing it or
// writing its report); when the learner moves on without that, one more try
// is made. A take that still cannot be saved is never removed: its folder
// keeps the recording and whatever was written, with the marker, so that the
// learner can be told where it is and the next start finds it.
class UnsavedTake {
public:
    // What letting a take go did with it.
    struct Settled {
        enum class Kind {
            // No take was held.
            none,
            // Saved and listed now.
            saved,
            // Still not saved; its folder stays as it is.
            left,
        };
        Kind kind = Kind::none;
        // The folder of a take left unsaved, and why it could not be saved.
        QString directory;
        QString failure;
    };

    // Writes every file of the take, "meta.json" last, and lists it
    // (HistoryStore::finishTake); throws what the writing threw.
    using Save = std::function<void()>;

    UnsavedTake() = default;
    // Leaves the take held, if any, as settle() does.
    ~UnsavedTake();
    UnsavedTake(const UnsavedTake &) = delete;
    UnsavedTake &operator=(const UnsavedTake &) = delete;

    // Holds the take in `entry`'s folder of the store. A take held before is
    // settled first.
    void hold(const HistoryStore &store, const RecordEntry &entry, Save save);
    // Whether the take in that folder is held, unsaved.
    bool holds(const QString &directory) const;
    // Tries the save again; the take is let go when it succeeds, and stays
    // held when it throws.
    void complete();
    // Lets the take go: saved when that works now, else left where it is,
    // unlisted. Never throws.
    Settled settle();

private:
    struct Held {
        HistoryStore store;
        RecordEntry entry;
        Save save;
    };
    std::optional<Held> m_held;
};

// Replaces "transcript.txt" of the attempt with `text`, then its
// "meta.json" with `meta`. When the metadata cannot be written, the
// transcript the folder held before is put back (or the new one removed when
// there was none), so that the two files keep describing the same
// recognition; the metadata's error is thrown either way. Only when even that
// fails does the folder keep the new transcript: a caller shows what
// transcriptOnDisk() reads after any failure.
void replaceTranscript(const HistoryStore &store, const RecordEntry &entry, const QString &text,
                       const RecordMeta &meta);

// The attempt's "transcript.txt" as the folder holds it; none when it cannot
// be read.
std::optional<QString> transcriptOnDisk(const HistoryStore &store, const RecordEntry &entry);

} // namespace lark
