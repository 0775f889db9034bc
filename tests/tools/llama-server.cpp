// A stand-in for llama.cpp's llama-server in the local model server tests.
//
// It is started with an empty environment, so it is configured through the
// model file given with -m, a JSON object:
//   "exit_at_start": true   print an error and exit 1 before listening
//   "never_healthy": true   answer /health with 503 forever
//   "health_503": n         answer /health with 503 n times, then 200
// Beside the model file it leaves what the tests check: "<model>.launches"
// (one JSON line per start: pid, arguments, environment names, the key read
// from --api-key-file and that file's permissions) and "<model>.terminated"
// (one line with the pid for every SIGTERM, after which it exits 0).
//
// It serves GET /health without a key and POST /v1/chat/completions only with
// "Authorization: Bearer <key>", answering plain or, for "stream": true, as
// events; the reply text names the alias and the reasoning setting.
#include "support/RawHttp.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

// POSIX leaves the declaration of this variable to the program; main walks it to record the names
// it was started with.
extern char **environ;

namespace {

// The type a signal handler may portably write. The serving loop tests it before each wait.
volatile sig_atomic_t g_terminated = 0;

// Only sets the flag, because file work is not allowed in a signal handler; main writes the
// termination record once its loop has ended.
void onTerm(int)
{
    g_terminated = 1;
}

// Opens and closes the file on every call, so the line has left the process's buffers on return
// and repeated starts add lines instead of replacing them.
void appendLine(const QString &path, const QByteArray &line)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line + '\n');
}

// Sends one complete response. Content-Length counts bytes, not characters, and Connection: close
// tells the client to expect no second answer on this connection.
void respond(int fd, int status, const QByteArray &type, const QByteArray &body)
{
    lark::test::rawHttp::sendAll(fd, "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
                                         + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
                                         + "\r\n\r\n" + body);
}

struct Request {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Reads one request, headers first and then as much body as Content-Length announces. Returns
// false if the peer closes, an error occurs or the receive timeout passes first; the caller then
// closes the connection without answering.
bool readRequest(int fd, Request &r)
{
    QByteArray data;
    char buffer[4096];
    qsizetype end;
    // The header block may arrive in several pieces, so the search for the blank line is repeated
    // over everything received so far.
    while ((end = data.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, n);
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    // "GET /health HTTP/1.1" gives method "GET" and path "/health". value() yields an empty string
    // for a missing part, so a malformed line ends in the 404 branch.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are lowercased because HTTP header names ignore case; lookups must therefore use
        // lowercase keys. A line without a name before the colon is skipped, and a repeated header
        // keeps its last value.
        if (colon > 0)
            r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // A missing header reads as an empty value and so as length 0, which means no waiting for a
    // body.
    const qsizetype length = r.headers[QByteArray("content-length")].toLongLong();
    // The 4 skips the blank-line bytes. Body bytes that came along with the headers are kept: with
    // length 10 and 4 already here, the loop below waits for 6 more.
    r.body = data.mid(end + 4);
    while (r.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        r.body.append(buffer, n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> options;
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
        const std::string a = argv[i];
        // Every option except these two consumes the argument after it. "--jinja -m a.json" stores
        // an empty value for --jinja and "a.json" for -m; a new valueless flag must be added here
        // or it would swallow its neighbour.
        const bool takesValue = a != "--jinja" && a != "--no-webui";
        options[a] = takesValue && i + 1 < argc ? argv[i + 1] : "";
        if (takesValue && i + 1 < argc)
            arguments.append(QString::fromLocal8Bit(argv[++i]));
    }
    const QString model = QString::fromLocal8Bit(options["-m"].c_str());
    // An unreadable model file or one that is not a JSON object gives an empty object, which
    // leaves all the special behaviours off.
    const QJsonObject config = [&] {
        QFile f(model);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }();

    QByteArray key;
    QFile keyFile(QString::fromLocal8Bit(options["--api-key-file"].c_str()));
    // Trimming drops a trailing newline, which would otherwise never match the header. Without a
    // readable file the key stays empty and chat requests are refused.
    if (keyFile.open(QIODevice::ReadOnly))
        key = keyFile.readAll().trimmed();
    QJsonArray environment;
    // Keeps only the part before the first "=", so values of variables do not reach the record.
    for (char **e = environ; e && *e; ++e)
        environment.append(QString::fromLocal8Bit(*e).section(u'=', 0, 0));
    // Written before the start can fail, so launches that exit early are recorded too. The key
    // mode is Qt's permission flags as an integer, not a Unix octal mode.
    appendLine(model + QStringLiteral(".launches"),
               QJsonDocument(QJsonObject{
                                 {QStringLiteral("pid"), qint64(::getpid())},
                                 {QStringLiteral("argv"), arguments},
                                 {QStringLiteral("env"), environment},
                                 {QStringLiteral("key"), QString::fromUtf8(key)},
                                 {QStringLiteral("keyMode"), int(QFileInfo(keyFile).permissions())},
                             })
                   .toJson(QJsonDocument::Compact));

    std::printf("fake llama-server: loading %s\n", options["-m"].c_str());
    // Output to a pipe is block buffered; without the flush a reader would not see the line while
    // the server runs.
    std::fflush(stdout);
    std::fprintf(stderr, "fake llama-server: stderr line\n");
    if (config.value(QStringLiteral("exit_at_start")).toBool()) {
        std::fprintf(stderr, "error: failed to load model\n");
        return 1;
    }

    struct sigaction action = {};
    // SA_RESTART is not set, so a SIGTERM interrupts a blocked receive instead of letting it
    // resume.
    action.sa_handler = onTerm;
    sigaction(SIGTERM, &action, nullptr);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a restarted server bind a port whose old connections still linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::stoi(options["--port"].empty() ? "0" : options["--port"])));
    ::inet_pton(AF_INET, options["--host"].c_str(), &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        std::fprintf(stderr, "error: couldn't bind to %s:%s\n", options["--host"].c_str(), options["--port"].c_str());
        return 1;
    }

    // Counts down per health request: 2 gives 503, 503, then 200. Absent means healthy from the
    // first request.
    int unhealthy = config.value(QStringLiteral("health_503")).toInt();
    const bool neverHealthy = config.value(QStringLiteral("never_healthy")).toBool();
    const QByteArray alias = QByteArray::fromStdString(options["--alias"]);
    const QByteArray reasoning = QByteArray::fromStdString(options["--reasoning"]);

    while (!g_terminated) {
        pollfd p{listener, POLLIN, 0};
        // The 50 ms limit bounds the delay when the signal lands between the flag test and the
        // wait; timeouts and interruptions both return to that test.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Connections are served one at a time, so a silent client may hold up the others for only
        // 2 seconds per receive.
        timeval timeout{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        Request r;
        if (readRequest(fd, r)) {
            if (r.method == "GET" && r.path == "/health") {
                if (neverHealthy || unhealthy > 0) {
                    --unhealthy;
                    respond(fd, 503, "application/json", R"({"error":{"message":"Loading model"}})");
                } else {
                    respond(fd, 200, "application/json", R"({"status":"ok"})");
                }
            } else if (r.method == "POST" && r.path == "/v1/chat/completions") {
                // The empty-key test comes first, since otherwise a bare "Bearer " comparison
                // would decide the matter when no key was loaded.
                if (key.isEmpty() || r.headers[QByteArray("authorization")] != "Bearer " + key) {
                    respond(fd, 401, "application/json", R"({"error":{"message":"Invalid API Key"}})");
                } else {
                    const QByteArray text = "alias=" + alias + " reasoning=" + reasoning;
                    // A body that is not a JSON object, or lacks the field, reads as false and
                    // gets the plain reply.
                    if (QJsonDocument::fromJson(r.body).object().value(QStringLiteral("stream")).toBool()) {
                        // A blank line ends each event. The whole text travels in a single delta,
                        // followed by the end marker.
                        const QByteArray events =
                            "data: {\"choices\":[{\"delta\":{\"content\":\"" + text + "\"}}]}\n\ndata: [DONE]\n\n";
                        respond(fd, 200, "text/event-stream", events);
                    } else {
                        respond(fd, 200, "application/json",
                                "{\"choices\":[{\"message\":{\"content\":\"" + text + "\"}}]}");
                    }
                }
            } else {
                respond(fd, 404, "text/plain", "not found");
            }
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
    // Reached only through the flag, so a process killed outright leaves no such line.
    appendLine(model + QStringLiteral(".terminated"), QByteArray::number(qint64(::getpid())));
    return 0;
}
