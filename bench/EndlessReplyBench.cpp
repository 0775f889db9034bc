// A model server that never ends its reply: how much the process grows and
// how long the request takes to end, with the client's real limits.
// Figures: "grown_MB" (the resident high-water mark above where the request
// started) and "ms" (until the request ended with its message), for a plain
// reply, a streamed one and one endless line, sent at full speed over the
// loopback.
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using lark::bench::resetPeak;
using lark::bench::statusKb;

// Answers one request with `head`, then writes `piece` until the client goes.
class EndlessServer {
public:
    EndlessServer(QByteArray head, QByteArray piece) : m_head(std::move(head)), m_piece(std::move(piece))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 4);
        // The zeroed address asked bind() for port 0, so the kernel picked a free one;
        // getsockname() tells which, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known, because serve() uses these
        // members. The listen backlog accepts a connection even before the thread reaches
        // accept().
        m_thread = std::thread([this] { serve(); });
    }
    // shutdown() wakes a thread still blocked in accept(), so serve() returns when no client came.
    // With a client connected, join() waits until a send fails, so the client's connection has to
    // close first.
    ~EndlessServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        char buffer[65536];
        QByteArray request;
        // Reads the headers and 100 bytes after them, or less when nothing more is waiting. With
        // the blank line found at index 200, the loop runs until 304 bytes are in; a shorter body
        // ends it at the first empty read, which MSG_DONTWAIT makes return at once instead of
        // blocking.
        while (!request.contains("\r\n\r\n") || request.size() < request.indexOf("\r\n\r\n") + 4 + 100) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                request.append(buffer, n);
            else if (request.contains("\r\n\r\n"))
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bool alive = sendAll(fd, m_head);
        while (alive)
            alive = sendAll(fd, m_piece);
        ::close(fd);
    }
    static bool sendAll(int fd, const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole benchmark process. That error is what stops the loop in
            // serve().
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    QByteArray m_head;
    QByteArray m_piece;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// `client` and `outcome` are plain pointers, so the caller must keep both alive until the
// coroutine ends. A LarkError leaves its message as the outcome; a reply that finishes normally
// leaves "ended", which the benchmark rejects.
QCoro::Task<void> request(lark::LLMClient *client, bool streamed, QString *outcome)
{
    const lark::PromptPair prompt(QStringLiteral("s"), QStringLiteral("u"));
    try {
        if (streamed) {
            qsizetype seen = 0;
            co_await client->chat(prompt, [&seen](const QString &text) { seen = text.size(); });
        } else {
            co_await client->chat(prompt);
        }
        *outcome = QStringLiteral("ended");
    } catch (const lark::LarkError &e) {
        *outcome = e.message();
    }
}

enum Kind { plain, stream, oneLine };

void BM_EndlessReply(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    // Neither head gives a Content-Length, so the body lasts until the connection closes. The
    // plain one stops inside an open JSON string, which the x's of each piece prolong.
    QByteArray head = kind == plain
                        ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                                     "{\"choices\":[{\"message\":{\"content\":\"")
                        : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    QByteArray piece;
    if (kind == stream) {
        // One piece is 200 complete events of 8 characters, so the reply's text grows by 1,600
        // characters a piece.
        for (int i = 0; i < 200; ++i)
            piece += "data: {\"choices\":[{\"delta\":{\"content\":\"永远写不完的报告\"}}]}\n\n";
    } else {
        piece = QByteArray(16 * 1024, 'x');
    }
    // No newline follows this opening, so the event's line just grows by 16 KiB a piece and is not
    // completed.
    if (kind == oneLine)
        head += "data: {\"choices\":[{\"delta\":{\"content\":\"";
    double grownMb = 0;
    double ms = 0;
    for (auto _ : state) {
        // Declared before the session and the client, so it is destroyed after them; its join()
        // depends on the client's side being gone.
        EndlessServer server(head, piece);
        QNetworkAccessManager session;
        lark::LLMProfile profile(QStringLiteral("P"), QStringLiteral("p"),
                                 QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QString(),
                                 QStringLiteral("m"));
        profile.stream = kind != plain;
        lark::LLMClient client(profile, &session);
        QString outcome;
        const long before = statusKb("VmRSS");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(request(&client, kind != plain, &outcome));
        ms = double(clock.elapsed());
        // Both readings are in kB, so a rise of 51,200 gives 50.
        grownMb = double(statusKb("VmHWM") - before) / 1024.0;
        // The figures count only when the size limit ended the request; another error or a normal
        // end marks the run as failed.
        if (outcome != lark::LLMError::replyTooLarge(lark::ChatLimits().replyBytes).message())
            state.SkipWithError(("unexpected outcome: " + outcome.toStdString()).c_str());
    }
    state.counters["grown_MB"] = grownMb;
    state.counters["ms"] = ms;
}

} // namespace

BENCHMARK(BM_EndlessReply)->Arg(plain)->Arg(stream)->Arg(oneLine)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The network classes and waitFor() need an application object for their event loop, which
    // BENCHMARK_MAIN() would not create.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
