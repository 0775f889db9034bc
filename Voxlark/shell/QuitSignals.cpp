/*
 * Hands a signal over to the Qt event loop: the handler writes a byte to one end of a socket pair,
 * and a QSocketNotifier on the other end empties it and calls the given function. Both ends are
 * set non-blocking, so that neither the handler nor the drain loop waits on the pair.
 */
#include "shell/QuitSignals.h"

#include "llm/LocalLLMServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lark {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    (void)written;
}

} // namespace

void installQuitSignals(QObject *context, std::function<void()> quit)
{
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
            qWarning("voxlark: no signal pipe; SIGTERM ends the application without cleaning up");
            return;
        }
        ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        char buffer[16];
        // Three signals that arrive before the event loop gets here leave 3 bytes; the first read
        // takes them, the next finds nothing and fails, and quit() runs once.
        while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void stopLocalServerOnQuit()
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { LocalLLMServer::terminateNow(); });
}

} // namespace lark
