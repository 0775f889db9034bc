/*
 * Pins a file in a hidden sub-folder by the means that binds the current user: the immutable flag
 * for root, a folder without write permission for others. The destructor lifts the protection but
 * leaves both entries in place.
 */
#include "UndeletableEntry.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::test {
namespace {

bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes one bit of the flags just read, so the file keeps its others.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

UndeletableEntry::UndeletableEntry(const QString &folder)
    : m_dir(folder + QStringLiteral("/.undeletable")), m_file(m_dir + QStringLiteral("/pinned"))
{
    QDir().mkpath(m_dir);
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.close();
    if (::geteuid() == 0) {
        m_immutable = setImmutable(m_file, true);
        m_works = m_immutable;
    } else {
        // Removing a name needs write permission on its folder, not on the file.
        m_works = ::chmod(QFile::encodeName(m_dir).constData(), 0555) == 0;
    }
}

UndeletableEntry::~UndeletableEntry()
{
    if (m_immutable)
        setImmutable(m_file, false);
    ::chmod(QFile::encodeName(m_dir).constData(), 0755);
}

} // namespace lark::test
