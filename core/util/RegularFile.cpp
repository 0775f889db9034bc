/*
 * Reads a whole regular file through a descriptor, checking the opened file itself rather than its
 * path, so a file swapped in under the name later changes nothing. readRegularAt reports each
 * outcome as a value; readRegular wraps it for a path and turns a failure into a thrown
 * FileReadError with a Chinese reason. The size limit is checked before allocating and again while
 * reading, because the file may grow in between.
 */
#include "util/RegularFile.h"

#include "util/ByteSize.h"
#include "util/FileOps.h"
#include "util/Pages.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::files {
namespace {

RegularRead failure(FileReadError::Kind kind, int errorNumber = 0)
{
    RegularRead r;
    r.problem = kind;
    r.errorNumber = errorNumber;
    return r;
}

bool exceeds(qint64 size, qint64 limit)
{
    // A negative limit means none; a size equal to the limit still passes.
    return limit >= 0 && size > limit;
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularRead readRegularAt(int dirFd, const char *path, qint64 limit, struct stat *opened)
{
    // O_NONBLOCK keeps a pipe planted under the name from blocking the open.
    const Descriptor fd(::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int err = errno;
        return failure(err == ENOENT || err == ENOTDIR ? FileReadError::Kind::missing : FileReadError::Kind::failed,
                       err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(FileReadError::Kind::failed, errno);
    // EISDIR is set by hand, no call having failed, so that readRegular can tell a folder from
    // other non-files.
    if (!S_ISREG(st.st_mode))
        return failure(FileReadError::Kind::notRegular, S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (exceeds(st.st_size, limit))
        return failure(FileReadError::Kind::tooLarge);
    // Filled only once the checks have passed; a read that fails later leaves it filled.
    if (opened)
        *opened = st;

    try {
        // One read normally takes the whole file; the loop covers a file that
        // grew, up to the limit and one byte more to notice that it passed it.
        QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        // The read would otherwise fault the buffer in page by page.
        pages::populate(bytes.constData(), size_t(bytes.size()));
        qsizetype used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (exceeds(used, limit))
                    return failure(FileReadError::Kind::tooLarge);
                // With a limit of 1000 and a file first seen at 100 bytes, the buffer starts at
                // 101; once full it would grow to 4298 but is held to 1001. Filling that proves
                // the limit passed. As `used` is within the limit here, the buffer always gains at
                // least one byte.
                qsizetype next = bytes.size() * 2 + 4096;
                if (limit >= 0)
                    next = std::min<qsizetype>(next, static_cast<qsizetype>(limit) + 1);
                bytes.resize(next);
            }
            const ssize_t n = ::read(fd.get(), bytes.data() + used, static_cast<size_t>(bytes.size() - used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failure(FileReadError::Kind::failed, errno);
            }
            if (n == 0)
                break;
            used += n;
            // The spare byte pays off here: 100 bytes read into 101 end the loop without a second
            // read.
            if (used < bytes.size() && used >= st.st_size)
                break; // a short read of a regular file at its known size is its end
        }
        if (exceeds(used, limit))
            return failure(FileReadError::Kind::tooLarge);
        bytes.truncate(used);
        RegularRead r;
        r.bytes = std::move(bytes);
        return r;
    } catch (const std::bad_alloc &) {
        return failure(FileReadError::Kind::noMemory, ENOMEM);
    }
}

QByteArray readRegular(const QString &path, qint64 limit)
{
    RegularRead r = readRegularAt(AT_FDCWD, QFile::encodeName(path).constData(), limit);
    if (r.bytes)
        return std::move(*r.bytes);
    using Kind = FileReadError::Kind;
    QString why;
    switch (r.problem) {
    case Kind::missing: why = QStringLiteral("文件不存在"); break;
    case Kind::notRegular:
        why = r.errorNumber == EISDIR ? QStringLiteral("这是一个文件夹") : QStringLiteral("不是普通文件");
        break;
    // Only reached with a limit of zero or more, as exceeds() is false for a negative one.
    case Kind::tooLarge: why = QStringLiteral("文件太大（超过 %1）").arg(byteSize::limitText(limit)); break;
    case Kind::noMemory: why = QStringLiteral("内存不足"); break;
    case Kind::failed: why = reason(r.errorNumber); break;
    }
    throw FileReadError(r.problem, path, why);
}

} // namespace lark::files
