#include "util/FileOps.h"

#include "util/Ids.h"
#include "util/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lark::files {
namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}
fs::path fsPath(const QString &path)
{
    return fs::path(native(path).toStdString());
}

[[noreturn]] void failFileOp(const QString &what, const QString &path, int errorNumber)
{
    throw FileError(QStringLiteral("%1“%2”失败：%3").arg(what, path, reason(errorNumber)));
}

[[noreturn]] void failMove(const QString &from, const QString &to, const QString &why)
{
    throw FileError(QStringLiteral("无法把“%1”移动到“%2”：%3").arg(from, to, why));
}

// rename(2) that never replaces: renameat2 with RENAME_NOREPLACE, or, on file
// systems without it, a check right before the rename. Returns errno or 0.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

QString reason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

QString expandTilde(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<QStringList> list(const QString &dir)
{
    DIR *d = ::opendir(native(dir).constData());
    if (!d)
        return std::nullopt;
    QStringList names;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        names.append(QFile::decodeName(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

QStringList visibleNames(const QString &dir)
{
    QStringList names = list(dir).value_or(QStringList());
    names.removeIf([](const QString &n) { return n.startsWith(QLatin1Char('.')); });
    return names;
}

void makePath(const QString &path)
{
    std::error_code ec;
    fs::create_directories(fsPath(path), ec);
    if (ec)
        failFileOp(QStringLiteral("创建文件夹"), path, ec.value());
}

void removeAll(const QString &path)
{
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
    if (ec)
        failFileOp(QStringLiteral("删除"), path, ec.value());
}

void removeAllQuietly(const QString &path)
{
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
}

void move(const QString &from, const QString &to)
{
    const QByteArray src = native(from), dst = native(to);
    const int err = renameNoReplace(src, dst);
    if (err == 0)
        return;
    if (err != EXDEV)
        failMove(from, to, reason(err));

    // Another file system: copy under a hidden name first, so that an
    // interrupted copy is never mistaken for a complete entry at the target.
    if (exists(to))
        failMove(from, to, reason(EEXIST));
    const QString temp = parentOf(to) + QStringLiteral("/.voxlark-move-") + ids::newUUID();
    std::error_code ec;
    fs::copy(fsPath(from), fsPath(temp), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(fsPath(temp), ignored);
        failMove(from, to, reason(ec.value()));
    }
    if (const int renameErr = renameNoReplace(native(temp), dst)) {
        std::error_code ignored;
        fs::remove_all(fsPath(temp), ignored);
        failMove(from, to, reason(renameErr));
    }
    // The complete copy is in place; a source that cannot be removed is
    // reported, and its remains are found again as already present at the
    // target by any later move.
    fs::remove_all(fsPath(from), ec);
    if (ec)
        failMove(from, to, QStringLiteral("已复制，但原处无法删除：") + reason(ec.value()));
}

int renameNoReplace(const QString &from, const QString &to)
{
    return renameNoReplace(native(from), native(to));
}

void syncFolder(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void copyDurably(const QString &from, const QString &to)
{
    if (exists(to))
        failMove(from, to, reason(EEXIST));
    const fs::path target = fsPath(to);
    auto undo = [&](const QString &why) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        failMove(from, to, why);
    };
    std::error_code ec;
    fs::copy(fsPath(from), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        undo(reason(ec.value()));
    // One flush of the target's file system writes the copied files and
    // the folders naming them: far cheaper than a flush per file for a
    // record of a few files, and the same guarantee.
    const int fd = ::open(native(parentOf(to)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        undo(reason(errno));
    const int synced = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced)
        undo(reason(synced));
}

std::optional<QByteArray> readAll(const QString &path)
{
    return readRegularAt(AT_FDCWD, native(path).constData(), kNoReadLimit).bytes;
}

std::optional<QList<ChildName>> childNamesAt(int dirFd)
{
    // The stream takes its own handle, so the caller's stays open.
    const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return std::nullopt;
    DIR *d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        return std::nullopt;
    }
    ::rewinddir(d);
    QList<ChildName> names;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        const QByteArray raw(n);
        names.append({QFile::decodeName(raw), raw});
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const ChildName &a, const ChildName &b) { return a.name < b.name; });
    return names;
}

std::optional<QList<ChildFile>> readChildFiles(const QString &dir, const QString &fileName, const QString &skipWith)
{
    const Descriptor folder(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int dirFd = folder.get();
    if (dirFd < 0)
        return std::nullopt;
    const std::optional<QList<ChildName>> names = childNamesAt(dirFd);
    if (!names)
        return std::nullopt;
    const QByteArray suffix = '/' + native(fileName);
    const QByteArray marker = skipWith.isEmpty() ? QByteArray() : '/' + native(skipWith);
    QList<ChildFile> out;
    out.reserve(names->size());
    for (const auto &[name, raw] : *names) {
        struct stat st {};
        if (!marker.isEmpty() && ::fstatat(dirFd, (raw + marker).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        RegularRead read = readRegularAt(dirFd, (raw + suffix).constData(), kNoReadLimit);
        if (read.bytes)
            out.append(ChildFile{name, std::move(*read.bytes)});
    }
    return out;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk cuts short (full, or over the
    // file-size limit) shows in write()'s count: a buffered one is flushed at
    // commit(), which then puts the cut file in place as if all were well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        throw writeError(path, file);
}

namespace {

// A write takes a moment, so a temporary older than this was left whoever
// wrote it (a process of another machine, or an earlier one with a reused
// pid).
constexpr qint64 kLeftTemporaryAgeSeconds = 600;
const QString kTemporarySuffix = QStringLiteral(".tmp");

// Removes the temporaries of replaceUnflushed() for the file that writers
// that were killed (or lost power) left; one whose writer may still run
// stays.
void removeLeftTemporaries(const QString &folder, const QString &prefix)
{
    const std::optional<QStringList> names = list(folder);
    if (!names)
        return;
    for (const QString &name : *names) {
        if (name.size() <= prefix.size() + kTemporarySuffix.size() || !name.startsWith(prefix)
            || !name.endsWith(kTemporarySuffix))
            continue;
        const QStringView middle =
            QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
        bool ok = false;
        const qint64 pid = middle.left(middle.indexOf(u'-')).toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const QByteArray path = native(folder + u'/' + name);
        struct stat st {};
        const bool old =
            ::lstat(path.constData(), &st) == 0 && ::time(nullptr) - st.st_mtime > kLeftTemporaryAgeSeconds;
        const bool gone = pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (gone || old)
            ::unlink(path.constData());
    }
}

} // namespace

void replaceUnflushed(const QString &path, const QByteArray &bytes)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash);
    const QString prefix = path.mid(slash + 1) + u'.';
    removeLeftTemporaries(folder, prefix);
    const QByteArray temporary = native(
        folder + u'/' + prefix
        + QStringLiteral("%1-%2").arg(::getpid()).arg(quintptr(QThread::currentThreadId()), 0, 16) + kTemporarySuffix);
    // O_EXCL: a name left by an earlier writer of this thread would be one a
    // kill cut short; it is replaced rather than appended to.
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw writeError(path, reason(errno));
    qsizetype done = 0;
    int failed = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = errno;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && !failed)
        failed = errno;
    if (!failed && ::rename(temporary.constData(), native(path).constData()) != 0)
        failed = errno;
    if (failed) {
        ::unlink(temporary.constData());
        throw writeError(path, reason(failed));
    }
}

FileError writeError(const QString &path, const QString &why)
{
    return FileError(QStringLiteral("无法写入文件 %1：%2").arg(path, why));
}

FileError writeError(const QString &path, const QFileDevice &file)
{
    return writeError(path, reason(file.error(), file.errorString()));
}

QString reason(QFileDevice::FileError error, const QString &qtText)
{
    switch (error) {
    case QFileDevice::OpenError:
    case QFileDevice::ReadError: return qtText.isEmpty() ? QStringLiteral("读取失败") : qtText;
    case QFileDevice::PermissionsError: return QStringLiteral("没有权限");
    case QFileDevice::RemoveError: return QStringLiteral("无法删除");
    case QFileDevice::WriteError: return QStringLiteral("写入失败");
    case QFileDevice::ResourceError: return QStringLiteral("磁盘空间或系统资源不足");
    default: return qtText;
    }
}

QByteArray readFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileError(QStringLiteral("无法读取文件 %1：文件不存在").arg(path));
    if (info.isDir())
        throw FileError(QStringLiteral("无法读取文件 %1：这是一个文件夹").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
    return bytes;
}

void removeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        throw FileError(QStringLiteral("无法删除文件 %1：文件不存在").arg(path));
    QFile file(path);
    if (!file.remove())
        throw FileError(QStringLiteral("无法删除文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
}

} // namespace lark::files
