/*
 * Tries out a model load in a separate helper process and turns the way that process ends into a
 * ProbeOutcome. probeLoad finds the helper, gives it the encoded request as standard input and a
 * pipe for stage bytes, reads the pipe to its end and then reaps the child; success needs both the
 * right last byte and exit status 0. The rest is a process-wide set of keys, guarded by one mutex,
 * that lets a caller skip a check which has already succeeded. probeLoad neither reads nor fills
 * that set, so callers ask probedBefore first and call rememberProbe after a success.
 */
#include "audio/SherpaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(sherpaProbeLog, "app.voxlark.Voxlark.asr")

namespace lark::sherpa {
namespace {

// A healthy load of a large model takes seconds; a helper that is still busy
// after this long is treated as a failed load rather than blocking for ever.
constexpr int kProbeDeadlineSeconds = 600;

constexpr const char *kHelperName = "voxlark-asr-probe";

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // A directory can carry the execute bit too, so the file test is needed as well.
    return info.isFile() && info.isExecutable();
}

// The request as an anonymous in-memory file: the helper reads it as its
// standard input, and nothing here can block on a helper that never reads.
int requestDescriptor(const QByteArray &request)
{
    const int fd = ::memfd_create("voxlark-asr-probe-request", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    // write may take only part of the buffer, so done advances by what was really taken. A return
    // of 0 counts as failure, which keeps the loop from spinning.
    while (done < request.size()) {
        const ssize_t n = ::write(fd, request.constData() + done, size_t(request.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    // The descriptor given to the helper shares this file offset. Without the rewind the helper
    // would start at the end and read an empty request.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

pid_t spawnHelper(const QString &helper, int requestFd, int stageFd)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // The copies made by dup2 lose the close-on-exec flag, so the helper keeps just these two
    // while the originals vanish at exec. The request goes first: if requestFd happens to be 3, it
    // is already copied to standard input when the next action overwrites 3.
    posix_spawn_file_actions_adddup2(&actions, requestFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stageFd, probeProtocol::stageDescriptor);
    const QByteArray program = QFile::encodeName(helper);
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code instead of setting errno; it is copied there because the
    // caller reports errno.
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

} // namespace

QString probeHelperPath()
{
    const QString configured = qEnvironmentVariable("LARK_ASR_PROBE");
    // A configured path that is not an executable file gives an empty result; there is no fall
    // back to the installed helper.
    if (!configured.isEmpty())
        return isExecutableFile(configured) ? configured : QString();
    // Resolving the link gives the real program file, so the search below starts from its folder
    // and not from the working directory.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty())
        return {};
    const QDir dir = QFileInfo(self).dir();
    for (const QString &candidate : {dir.filePath(QLatin1String(kHelperName)),
                                     dir.filePath(QStringLiteral("../libexec/voxlark/") + QLatin1String(kHelperName))})
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    return {};
}

ProbeOutcome probeLoad(const ProbeRequest &request)
{
    const QString helper = probeHelperPath();
    if (helper.isEmpty()) {
        qCWarning(sherpaProbeLog, "the model check program %s is missing; reinstall Voxlark", kHelperName);
        return ProbeOutcome::helperMissing;
    }
    const int requestFd = requestDescriptor(request.encode());
    if (requestFd < 0) {
        qCWarning(sherpaProbeLog, "cannot hand the model check its request: %s", std::strerror(errno));
        return ProbeOutcome::helperMissing;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        qCWarning(sherpaProbeLog, "cannot create a pipe for the model check: %s", std::strerror(errno));
        ::close(requestFd);
        return ProbeOutcome::helperMissing;
    }
    const pid_t pid = spawnHelper(helper, requestFd, fds[1]);
    // Saved before the two closes, which may change errno. Closing the parent's write end is what
    // makes end of file possible: while it stayed open, the read below would never see the helper
    // go.
    const int spawnErrno = errno;
    ::close(requestFd);
    ::close(fds[1]);
    if (pid < 0) {
        qCWarning(sherpaProbeLog, "cannot start the model check %s: %s", qPrintable(helper), std::strerror(spawnErrno));
        ::close(fds[0]);
        return ProbeOutcome::helperMissing;
    }

    // The last stage byte received; 0 means the helper ended before it reported any stage.
    char last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeDeadlineSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // One wait lasts at most 60 s. A wait that runs out goes back to the deadline test at the
        // top, so 600 s of silence takes about ten rounds.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of file: the helper is gone
        // One read can return several stages at once, such as R and V together; just the newest
        // matters, as it names the step that was under way.
        last = buf[n - 1];
    }
    ::close(fds[0]);
    if (timedOut) {
        qCWarning(sherpaProbeLog, "model check did not finish in %d s", kProbeDeadlineSeconds);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Reaps the child on the timeout path too, so that a killed helper does not stay behind as a
    // zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The done byte alone is not enough: the helper must also have exited with 0 and within the
    // deadline.
    if (last == probeProtocol::stageDone && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ProbeOutcome::loads;
    if (WIFSIGNALED(status))
        qCWarning(sherpaProbeLog, "model check ended by signal %d", WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == probeProtocol::exitBadRequest)
        qCWarning(sherpaProbeLog, "the model check program did not understand its request");
    // An offline load that dies after sending R and V ends with V and is blamed on the detector.
    // Everything else, including a rejected request with no stage at all, counts as a recogniser
    // failure.
    return last == probeProtocol::stageDetector ? ProbeOutcome::detectorFails : ProbeOutcome::recognizerFails;
}

namespace {

std::mutex &cacheMutex()
{
    // A function-local static is built on first use, and the language makes that first use
    // thread-safe.
    static std::mutex m;
    return m;
}

QSet<QString> &cache()
{
    static QSet<QString> c;
    return c;
}

} // namespace

QString filesFingerprint(const QStringList &paths)
{
    QStringList parts;
    for (const QString &path : paths) {
        struct stat st {};
        // A file that cannot be examined still adds an entry, so the fingerprint changes once it
        // appears. The order of the paths counts as well.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            parts.append(path + QStringLiteral("|-"));
            continue;
        }
        // The change time moves on every write, even one that keeps size and
        // modification time.
        parts.append(QStringLiteral("%1|%2|%3|%4|%5.%6|%7.%8")
                         .arg(path)
                         .arg(st.st_dev)
                         .arg(st.st_ino)
                         .arg(st.st_size)
                         .arg(st.st_mtim.tv_sec)
                         .arg(st.st_mtim.tv_nsec)
                         .arg(st.st_ctim.tv_sec)
                         .arg(st.st_ctim.tv_nsec));
    }
    return parts.join(QLatin1Char('\n'));
}

bool probedBefore(const QString &key)
{
    std::lock_guard lock(cacheMutex());
    return cache().contains(key);
}

void rememberProbe(const QString &key)
{
    std::lock_guard lock(cacheMutex());
    cache().insert(key);
}

} // namespace lark::sherpa
