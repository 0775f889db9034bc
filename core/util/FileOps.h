#pragma once
// Plain file-system steps shared by the stores and migrations, with the
// guarantees they rely on: a move never replaces anything at its target, also
// across file systems, and every failure is a FileError with the system's
// reason.
#include "util/LarkError.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::files {

// Whether anything (a dangling symbolic link included) is at the path.
bool exists(const QString &path);
// Whether the path is a folder itself (a symbolic link to one is not).
bool isDirectory(const QString &path);
// Whether two existing paths name the same file or folder.
bool sameFile(const QString &a, const QString &b);
// A path the user wrote with "~" for the home folder: "~" alone and "~/…"
// lead to the home folder; anything else ("~user" too) is returned as it is.
QString expandTilde(const QString &path);

// Every name in a folder, hidden ones included, sorted; no value when the
// folder cannot be listed.
std::optional<QStringList> list(const QString &dir);
// The names that do not begin with "."; none when the folder cannot be listed.
QStringList visibleNames(const QString &dir);

// mkdir -p; FileError on failure.
void makePath(const QString &path);
// Removes a file or a folder with everything in it (a symbolic link itself,
// never its target); FileError on failure. A missing path is no failure.
void removeAll(const QString &path);
// As removeAll, for leftovers a later attempt replaces anyway (a staging
// folder, an unfinished download): a failure is let go without a word.
void removeAllQuietly(const QString &path);

// Moves a file or folder to a path where nothing exists yet. Within one file
// system this is one rename that refuses to replace an existing target. Across
// file systems the source is copied under a hidden temporary name beside the
// target, renamed into place and only then removed; when the copy fails the
// partial copy is removed and the source is left as it was. FileError on any
// failure, also when something already exists at the target.
void move(const QString &from, const QString &to);

// One rename(2) that never replaces anything at the target; the errno value,
// 0 when done (EXDEV when the two lie on different file systems).
int renameNoReplace(const QString &from, const QString &to);
// Copies a file or folder (recursively, symbolic links as links) to a path
// where nothing exists yet, and flushes every copied file and folder to the
// disk before returning, so that the copy survives a power cut once this
// returns. On failure the partial copy is removed and FileError thrown.
void copyDurably(const QString &from, const QString &to);
// Flushes a folder's own entries (names added, renamed or removed in it) to
// the disk; failures are ignored.
void syncFolder(const QString &path);

// Reads a whole regular file; no value when it cannot be read or is something
// else (a folder, a pipe that would block, a device).
std::optional<QByteArray> readAll(const QString &path);

// The names in the folder behind a handle, without "." and "..", sorted as
// their decoded texts; each with the bytes the file system has for it.
struct ChildName {
    QString name;
    QByteArray raw;
};
std::optional<QList<ChildName>> childNamesAt(int dirFd);

// For each entry of a folder (hidden ones included, sorted by name): the bytes
// of the regular file `fileName` inside it, when it can be read. Entries
// without a readable file are left out. No value when the folder cannot be
// listed. One folder handle serves every look-up, so listing many small files
// costs a few system calls each.
struct ChildFile {
    QString name;
    QByteArray bytes;
};
// Entries that hold an entry named `skipWith` (a marker) are left out too,
// looked up through the same handle.
std::optional<QList<ChildFile>> readChildFiles(const QString &dir, const QString &fileName,
                                               const QString &skipWith = QString());
// Writes through a temporary file that replaces the target only when complete:
// the one writer of every store and cache. FileError (writeError) on failure.
void writeAtomically(const QString &path, const QByteArray &bytes);
// The writer of a file derived from others (an index, a summary) that a
// read can always make again: whole or not at all, but not flushed, so after
// a crash it may be old or missing, never cut short. Written beside the
// target as "<name>.<pid>-<thread>.tmp" and renamed over it; temporaries such
// writes left behind (their writer gone, or older than ten minutes) are
// removed first. Never creates the folder. FileError (writeError) on failure.
void replaceUnflushed(const QString &path, const QByteArray &bytes);

// The system's reason for an errno value.
QString reason(int errorNumber);
// A fixed Chinese reason for a Qt file error; Qt's text when there is none.
QString reason(QFileDevice::FileError error, const QString &qtText);
// The failure to write a file, "无法写入文件 PATH：REASON", with the reason
// given, or taken from the file's own error.
FileError writeError(const QString &path, const QString &why);
FileError writeError(const QString &path, const QFileDevice &file);

// The whole file; FileError (with the reason) when it cannot be opened or read.
QByteArray readFile(const QString &path);
// Removes one file; FileError when it does not exist or cannot be removed.
void removeFile(const QString &path);

} // namespace lark::files
