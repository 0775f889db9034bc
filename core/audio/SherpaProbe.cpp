#include "audio/SherpaProbe.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(sherpaProbeLog, "app.voxlark.Voxlark.asr")

namespace lark::sherpa {
namespace {

// A healthy load of a large model takes seconds; a child that is still busy
// after this long is treated as a failed load rather than blocking for ever.
constexpr int kProbeDeadlineSeconds = 600;

// Stage markers the child writes to the pipe.
constexpr char kStageRecognizer = 'R';
constexpr char kStageDetector = 'V';
constexpr char kStageDone = 'K';

constexpr int kExitNullHandle = 10;
constexpr int kExitLibraryExit = 11;
constexpr int kExitThrown = 12;
constexpr int kExitTerminated = 13;

// The library's own exit() must not run this process's exit handlers and
// static destructors in the child (they belong to the parent's state), so the
// child's first exit handler leaves at once.
void leaveChildAtOnce()
{
    ::_exit(kExitLibraryExit);
}

void mark(int fd, char stage)
{
    while (::write(fd, &stage, 1) < 0 && errno == EINTR) {
    }
}

template <class Body>
ProbeOutcome runProbe(Body body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        qCWarning(sherpaProbeLog, "cannot create a pipe for the model check: %s", std::strerror(errno));
        return ProbeOutcome::recognizerFails;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        qCWarning(sherpaProbeLog, "cannot start the model check: %s", std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return ProbeOutcome::recognizerFails;
    }
    if (pid == 0) {
        ::close(fds[0]);
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::atexit(leaveChildAtOnce);
        // The child shares this process's stack as it was at fork(): nothing
        // may unwind past here into the caller's frames.
        std::set_terminate([] { ::_exit(kExitTerminated); });
        try {
            body(fds[1]);
        } catch (...) {
            ::_exit(kExitThrown);
        }
        mark(fds[1], kStageDone);
        ::_exit(0);
    }
    ::close(fds[1]);

    char last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeDeadlineSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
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
            break; // end of file: the child is gone
        last = buf[n - 1];
    }
    ::close(fds[0]);
    if (timedOut) {
        qCWarning(sherpaProbeLog, "model check did not finish in %d s", kProbeDeadlineSeconds);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (last == kStageDone && !timedOut)
        return ProbeOutcome::loads;
    if (WIFSIGNALED(status))
        qCWarning(sherpaProbeLog, "model check ended by signal %d", WTERMSIG(status));
    return last == kStageDetector ? ProbeOutcome::detectorFails : ProbeOutcome::recognizerFails;
}

std::mutex &cacheMutex()
{
    static std::mutex m;
    return m;
}

QSet<QString> &cache()
{
    static QSet<QString> c;
    return c;
}

} // namespace

ProbeOutcome probeOnline(const SherpaOnnxOnlineRecognizerConfig &config)
{
    return runProbe([&config](int fd) {
        mark(fd, kStageRecognizer);
        const SherpaOnnxOnlineRecognizer *r = SherpaOnnxCreateOnlineRecognizer(&config);
        if (!r || !SherpaOnnxCreateOnlineStream(r))
            ::_exit(kExitNullHandle);
    });
}

ProbeOutcome probeOffline(const SherpaOnnxOfflineRecognizerConfig &config, const SherpaOnnxVadModelConfig &vad)
{
    return runProbe([&config, &vad](int fd) {
        mark(fd, kStageRecognizer);
        if (!SherpaOnnxCreateOfflineRecognizer(&config))
            ::_exit(kExitNullHandle);
        mark(fd, kStageDetector);
        if (!SherpaOnnxCreateVoiceActivityDetector(&vad, 60.0f))
            ::_exit(kExitNullHandle);
    });
}

QString filesFingerprint(const QStringList &paths)
{
    QStringList parts;
    for (const QString &path : paths) {
        struct stat st {};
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
