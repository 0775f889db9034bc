/*
 * Lists the kinds of awkward file and creates one on request, using POSIX calls for what Qt's file
 * classes do not make. The gtest assertions return from makeHostileFile() alone, so the calling
 * test runs on after a failure unless it checks for one.
 */
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::test {

std::vector<HostileFile> hostileFiles()
{
    return {{HostileFile::Kind::fifo, "fifo"},
            {HostileFile::Kind::deviceLink, "deviceLink"},
            {HostileFile::Kind::oversized, "oversized"}};
}

void makeHostileFile(const QString &path, HostileFile::Kind kind, qint64 oversize)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case HostileFile::Kind::fifo: ASSERT_EQ(::mkfifo(native.constData(), 0600), 0) << path.toStdString(); break;
    case HostileFile::Kind::deviceLink:
        ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0) << path.toStdString();
        break;
    case HostileFile::Kind::oversized: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path.toStdString();
        // One byte at offset oversize - 1 sets the length: for 100, byte 99 is written and 0 to 98
        // stay a hole.
        const bool sized = ::pwrite(fd, "]", 1, oversize - 1) == 1;
        ::close(fd);
        ASSERT_TRUE(sized);
        break;
    }
    }
}

} // namespace lark::test
