#pragma once
// Takes whose record folder still carries the hidden marker that keeps it out
// of the history: a crash or a power cut during the take or its save, or a
// quit while a save that failed was still held. Looked through once at start,
// before any page reads the history, so that no recording stays unreachable:
// - a take whose recording and records are whole is listed (its marker goes);
// - a take that holds nothing of the learner's (no sound that reached the
//   disk, or only silence, and no text) is removed;
// - any other take is kept, still unlisted, and named once in a notice with
//   its folder and how much of its recording survived, so that the learner
//   can fetch the recording. A second marker records that it was named, so
//   later starts say nothing.
// A recording cut short while it was written (fragmented, as the writer
// leaves it until the take stops) is first rewritten as an ordinary file of
// every whole packet that reached the disk, so that it plays and can be
// recognised like any finished take; nothing else in a kept folder changes.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

class UnfinishedTakes {
public:
    // What one look through did, folder by folder.
    struct Result {
        // Listed in the history from now on.
        QStringList completed;
        // Kept unlisted, named now.
        QStringList kept;
        // Removed: nothing of the learner's was in them.
        QStringList removed;
        // The seconds of recording each kept folder holds, by folder: no
        // entry for a folder without a recording, no value for a recording
        // that cannot be read.
        QHash<QString, std::optional<double>> keptAudioSeconds;

        Result &operator+=(const Result &other);
        bool operator==(const Result &) const = default;
    };

    // Marks a kept take as named in a notice already.
    static const QString reportedMarker;

    // Looks through every day folder of the user folder's records. Never
    // throws: a folder that cannot be read or changed is kept.
    static Result recover(const QString &userFolder);

    // What the learner is told of a look through (none when nothing was
    // kept): the folders of kept takes, as plain paths, each under its
    // history folder ("records"), which is named once, and beside each how
    // many seconds of its recording survived.
    static std::optional<QString> notice(const Result &result);
    // The title the notice is shown under: recordings found, not a failure.
    static const QString noticeTitle;

    // At most this many folders are named in a notice; the rest are counted.
    static constexpr qsizetype namedFolders = 5;
};

} // namespace lark
