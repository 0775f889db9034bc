#pragma once
// The one reader of outside files: it opens without blocking, refuses anything
// but a regular file (a folder, a pipe, a device, also behind a symbolic link),
// and refuses a file larger than the caller's limit before allocating for it.
// The stores read their own files through it as well.
#include "util/LarkError.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct stat;

namespace lark::files {

inline constexpr qint64 kMiB = 1024 * 1024;
// No real bank or package file comes near this.
inline constexpr qint64 kBankFileLimit = 64 * kMiB;
// Nor does any "config.json".
inline constexpr qint64 kConfigFileLimit = 16 * kMiB;
// What the stores' own files are allowed when nothing smaller is named.
inline constexpr qint64 kNoReadLimit = -1;

// Owns an open file descriptor (or a negative value for none) and closes it.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A failed bounded read; the message names the file and the reason.
class FileReadError : public FileError {
public:
    enum class Kind { missing, notRegular, tooLarge, noMemory, failed };

    FileReadError(Kind kind, const QString &path, const QString &reason)
        : FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, reason)), m_kind(kind), m_reason(reason)
    {}
    Kind kind() const noexcept { return m_kind; }
    // Why, without the path: "不是普通文件", "文件太大（超过 64 MB）", …
    const QString &reason() const noexcept { return m_reason; }

    LARK_ERROR_BOILERPLATE(FileReadError)

private:
    Kind m_kind;
    QString m_reason;
};

// How one read ended; bytes only on success, the errno of a failed system
// call in `errorNumber`.
struct RegularRead {
    std::optional<QByteArray> bytes;
    FileReadError::Kind problem = FileReadError::Kind::failed;
    int errorNumber = 0;
};

// Reads the regular file at `path`, relative to the folder handle `dirFd`
// (AT_FDCWD for the working folder). `limit` bytes at most; kNoReadLimit for
// none. Never blocks on a pipe and never throws. `opened`, when given, gets
// what the file system says of the file that was opened, taken before it is
// read.
RegularRead readRegularAt(int dirFd, const char *path, qint64 limit, struct stat *opened = nullptr);

// The whole regular file; FileReadError when it is missing, is not a regular
// file, is larger than `limit` bytes, cannot be held in memory or cannot be
// read.
QByteArray readRegular(const QString &path, qint64 limit);

} // namespace lark::files
