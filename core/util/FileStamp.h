#pragma once
// What identifies one state of a file or folder, for files derived from
// others (the bank list's summary, the history's index) to tell whether what
// they noted still holds: a rewrite through a temporary file changes the
// inode, any write changes the modification time, and a change of owner or
// mode changes the status time. A folder's times change when an entry is
// added, removed or renamed in it.
#include <QtGlobal>

struct stat;

namespace lark::files {

struct FileStamp {
    qint64 size = -1; // -1: no stamp, which matches nothing
    qint64 inode = 0;
    qint64 device = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static FileStamp of(const struct stat &st);
    bool isSet() const { return size >= 0; }
    // File times advance in ticks of a few milliseconds: something modified
    // that recently could be modified again within the same tick without its
    // stamp changing, so such a stamp is not to be kept until it is older.
    // (Once the modification time is older, any later write moves it.)
    bool isSettled(qint64 nowNs) const;
    bool operator==(const FileStamp &) const = default;
};

// The wall clock in nanoseconds, as file times are kept.
qint64 nowNs();

} // namespace lark::files
