#pragma once
// The history's index: one hidden file in the records folder that holds, for
// every record folder, its decoded "meta.json" and what the file system said
// of that file when it was read. It is derived and never the truth: every
// read of the history checks each entry against the file system and reads
// the "meta.json" of any entry that no longer matches, so the listings are
// right whoever changed the folders, and a damaged, old or missing index
// costs one full read, never a wrong or missing record. It spares a read of
// the whole history opening and decoding every "meta.json".
#include "config/RecordMeta.h"
#include "util/FileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace lark::historyIndexFile {

using Stamp = files::FileStamp;

// One name in a day folder.
struct Entry {
    QByteArray name; // as the file system has it
    // Of its "meta.json"; no stamp for a take still being recorded, a folder
    // without the file, or a file read too recently to trust its stamp.
    Stamp stamp;
    // None: no readable record (a damaged file is then not read again until
    // it changes).
    std::optional<RecordMeta> meta;
    bool operator==(const Entry &) const = default;
};

struct Day {
    Stamp stamp;          // of the day folder; no stamp: list it again
    QList<Entry> entries; // in the order the history lists the folder's names
    bool operator==(const Day &) const = default;
};

// The index's file name inside the records folder.
inline const QString fileName = QStringLiteral(".index");
// No index of a real history comes near this; a larger one is neither read
// nor written.
inline constexpr qint64 kFileLimit = 256LL * 1024 * 1024;

QByteArray encodeDay(const Day &day);
// DecodeError for anything but a block encodeDay() made.
Day decodeDay(QByteArrayView block);

// The file: each day folder's name with its encoded day, and a check sum of
// that day.
using Blocks = QHash<QString, QByteArray>;
QByteArray encodeFile(const Blocks &days);
// Empty for a file of another version or one whose layout is damaged; a day
// whose check sum does not match is left out.
Blocks decodeFile(QByteArrayView bytes);

// The index of a records folder; empty when there is none or it cannot be
// used.
Blocks read(const QString &recordsFolder);
// Replaces the index whole (written beside it and renamed over it; not
// flushed: after a crash it may be old or missing, which the next read
// mends). Also clears what writers that were killed left behind. Never
// creates the records folder. FileError when it cannot be written.
void write(const QString &recordsFolder, const Blocks &days);

} // namespace lark::historyIndexFile
