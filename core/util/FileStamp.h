#pragma once
// What identifies one state of a file or folder, for files derived from
// others (the bank list's summary, the history's index) to tell whether what
// they noted still holds: a rewrite through a temporary file changes the
// inode, any write changes the modification time, and a change of owner or
// mode changes the status time. A folder's times change when an entry is
// added, removed or renamed in it.
#include <QString>
#include <QtGlobal>
#include <optional>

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

// A fast 64-bit hash of bytes given piece by piece (the XXH64 function, seed
// 0): the same bytes give the same value however they are cut. It tells a
// file's content apart from an earlier one; it is no defence against
// someone who shapes a file to collide.
class ByteHash {
public:
    ByteHash();
    void add(const char *data, qsizetype size);
    quint64 value() const;
    static quint64 of(const char *data, qsizetype size);

private:
    void stripe(const unsigned char *p);

    quint64 m_lanes[4];
    quint64 m_total = 0;
    unsigned char m_tail[32];
    int m_tailSize = 0;
};

// A regular file's stamp (taken when it was opened) and the hash of all its
// bytes, read in blocks of fixed size, so any size costs the same memory.
struct HashedFile {
    FileStamp stamp;
    quint64 hash = 0;
};
// Nothing when the file is missing, is no regular file (never waits on a
// pipe) or cannot be read to its end.
std::optional<HashedFile> hashFile(const QString &path);

} // namespace lark::files
