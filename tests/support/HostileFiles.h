#pragma once
// Things a hostile or careless peer can put where a reader expects a small
// regular file: a pipe nobody writes to, a link to an endless device, and a
// (sparse, so cheap) file far larger than any real one.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace lark::test {

struct HostileFile {
    enum class Kind { fifo, deviceLink, oversized };
    Kind kind;
    const char *name;
};

// All three kinds, for tables of cases.
std::vector<HostileFile> hostileFiles();

// Creates the thing at `path` (its folder is made); an oversized file has
// `oversize` bytes, all but the last a hole. Fails the current test when it
// cannot be made.
void makeHostileFile(const QString &path, HostileFile::Kind kind, qint64 oversize);

} // namespace lark::test
