/*
 * Runs one acceptor thread that hands each connection to its own worker thread, where serve()
 * reads the request, records it, picks a reply and plays its steps. The script, recorded requests,
 * open gates and stop flag are shared under m_mutex, and m_changed wakes workers when a gate opens
 * or the server stops. Waiting and sending helpers return false when the reply cannot go on, which
 * serve() carries along in alive. Shutdown depends on that: the destructor joins the workers, so
 * each wait on m_changed also watches m_stopping.
 */
#include "support/FakeChatServer.h"

#include "support/RawHttp.h"

#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace lark::test {

namespace {

// Reads one request (head and Content-Length body); false when the client
// went away first.
bool readRequest(int fd, FakeChatServer::Request &request)
{
    QByteArray data;
    char buffer[8192];
    qsizetype headEnd = -1;
    // A recv may end anywhere, so data can stop inside the blank line or already hold the start of
    // the body.
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, n);
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    // For "POST /v1/x HTTP/1.1" this gives the method "POST" and the path "/v1/x"; value() yields
    // empty parts instead of failing on a short line.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped, and a repeated header keeps its last
        // value.
        if (colon > 0)
            request.headers[rawHttp::lowerAscii(lines[i].left(colon).trimmed().toStdString())] =
                lines[i].mid(colon + 1).trimmed();
    }
    // A missing or unreadable length converts to 0, which leaves the body empty.
    const qsizetype length = request.header("content-length").toLongLong();
    QByteArray body = data.mid(headEnd + 4);
    while (body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        body.append(buffer, n);
    }
    request.body = body.left(length);
    return true;
}

} // namespace

FakeChatServer::Reply FakeChatServer::Reply::plain(int status, QByteArray body, QByteArray contentType)
{
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body.push_back(Step::send(std::move(body)));
    return r;
}

FakeChatServer::Reply FakeChatServer::Reply::heldAt(int gate) &&
{
    // Moves the steps out of the temporary instead of copying them. Gate 0 means no gate, so the
    // number given here must be another one.
    Reply r = std::move(*this);
    r.gateBeforeHead = gate;
    return r;
}

FakeChatServer::Reply FakeChatServer::Reply::events(std::vector<Step> steps)
{
    Reply r;
    r.contentType = "text/event-stream";
    r.chunked = true;
    r.body = std::move(steps);
    return r;
}

FakeChatServer::Reply FakeChatServer::Reply::silent()
{
    Reply r;
    r.stallBeforeHead = true;
    return r;
}

QByteArray FakeChatServer::Request::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
}

QJsonObject FakeChatServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeChatServer::FakeChatServer()
{
    // The socket and port must be set before the thread starts, because acceptLoop() reads
    // m_listen without a lock.
    m_listen = rawHttp::listenOnLoopback(&m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FakeChatServer::~FakeChatServer()
{
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    // Joined before the socket is closed, so the loop never polls a descriptor number that has
    // been reused. After this no new worker can appear.
    m_acceptor.join();
    ::close(m_listen);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Moved out so the joins run unlocked; workers need the mutex to finish.
        workers.swap(m_workers);
    }
    for (std::thread &t : workers)
        t.join();
}

QString FakeChatServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port);
}

void FakeChatServer::enqueue(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

std::vector<FakeChatServer::Request> FakeChatServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeChatServer::open(int gate)
{
    {
        std::lock_guard lock(m_mutex);
        // Gates stay open for good, so opening one before a stream reaches it works too, as does
        // having several streams wait on it.
        m_openGates.push_back(gate);
    }
    m_changed.notify_all();
}

bool FakeChatServer::gateTimedOut() const
{
    std::lock_guard lock(m_mutex);
    return m_gateTimedOut;
}

void FakeChatServer::acceptLoop()
{
    for (;;) {
        pollfd p{m_listen, POLLIN, 0};
        // The time limit makes the loop look at m_stopping at least about every 100 ms, even with
        // no connection coming in.
        const int ready = ::poll(&p, 1, 100);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        if (ready <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

bool FakeChatServer::waitGate(int gate)
{
    std::unique_lock lock(m_mutex);
    // Far longer than any test waits for anything (a test that never opens
    // the gate has failed by then), so a slow machine never sees a gate
    // open by itself.
    const bool opened = m_changed.wait_for(lock, std::chrono::seconds(180), [&] {
        return m_stopping || std::find(m_openGates.begin(), m_openGates.end(), gate) != m_openGates.end();
    });
    if (!opened)
        m_gateTimedOut = true;
    // A timeout also returns true: the reply goes on and only gateTimedOut() tells. False means
    // the server is stopping.
    return !m_stopping;
}

void FakeChatServer::setResponder(std::function<Reply(const Request &)> responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

bool FakeChatServer::sendBody(int fd, const QByteArray &bytes, bool chunked)
{
    // An empty chunk would be read as the end of a chunked body, so nothing is written for it.
    if (bytes.isEmpty())
        return true;
    // A chunk is its size in hex, then the bytes: 26 bytes go out after "1a". Only the payload
    // counts towards bodyBytesSent(), not this framing.
    const bool sent = chunked ? rawHttp::sendAll(fd, QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n")
                              : rawHttp::sendAll(fd, bytes);
    if (sent)
        m_bodyBytesSent += bytes.size();
    return sent;
}

bool FakeChatServer::pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, time, [this] { return m_stopping; });
}

void FakeChatServer::serve(int fd)
{
    Request request;
    if (!readRequest(fd, request)) {
        ::close(fd);
        return;
    }
    ++m_openConnections;
    // Lowers the count on whichever path leaves serve(), after the socket has been closed there.
    struct Closing {
        std::atomic<int> &count;
        ~Closing() { --count; }
    } closing{m_openConnections};
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // Scripted replies go first, then the responder, then the 500. Taking the reply under the
        // lock gives each of several simultaneous requests its own.
        if (m_script.empty()) {
            reply = m_responder ? m_responder(request) : Reply::plain(500, "{\"error\":\"no scripted reply\"}");
        } else {
            reply = std::move(m_script.front());
            m_script.pop_front();
        }
    }
    const auto stallUntilStopped = [this] {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopping; });
    };
    // The request is already recorded here, so a test can see that it arrived although no answer
    // comes.
    if (reply.stallBeforeHead) {
        stallUntilStopped();
        ::close(fd);
        return;
    }
    if (reply.gateBeforeHead != 0 && !waitGate(reply.gateBeforeHead)) {
        ::close(fd);
        return;
    }

    const bool drops =
        std::any_of(reply.body.begin(), reply.body.end(), [](const Step &s) { return s.kind == Step::Kind::drop; });
    // An endless body has neither a length nor an end.
    const bool onlySends = std::all_of(reply.body.begin(), reply.body.end(), [](const Step &s) {
        return s.kind == Step::Kind::send || s.kind == Step::Kind::drop;
    });
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + rawHttp::reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Connection: close\r\n";
    head += reply.extraHeaders;
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (onlySends) {
        qsizetype length = 0;
        for (const Step &s : reply.body)
            length += s.bytes.size();
        // A dropped body promises more than it sends.
        head += "Content-Length: " + QByteArray::number(drops ? length + 64 : length) + "\r\n";
    }
    head += "\r\n";
    bool alive = rawHttp::sendAll(fd, head);

    for (const Step &step : reply.body) {
        if (!alive)
            break;
        switch (step.kind) {
        case Step::Kind::send: alive = sendBody(fd, step.bytes, reply.chunked); break;
        case Step::Kind::repeat:
            while (alive) {
                alive = sendBody(fd, step.bytes, reply.chunked);
                if (alive && step.interval.count() > 0)
                    alive = pause(step.interval);
                if (alive) {
                    // With no interval there is no pause() to notice the stop, so the flag is read
                    // on each round.
                    std::lock_guard lock(m_mutex);
                    alive = !m_stopping;
                }
            }
            ::close(fd);
            return;
        case Step::Kind::gate: alive = waitGate(step.gate); break;
        case Step::Kind::stall:
            stallUntilStopped();
            // Ends the loop and also keeps the closing chunk from being sent, so a stalled stream
            // never looks complete.
            alive = false;
            break;
        case Step::Kind::drop:
            // The connection ends in the middle of the body: inside an
            // announced chunk, or short of the announced length, so the
            // client cannot take the close for the end of the reply.
            if (reply.chunked)
                rawHttp::sendAll(fd, QByteArray("40\r\ncut"));
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            return;
        }
    }
    // The zero-size chunk marks a complete body, so it is sent only when the steps ran through.
    if (alive && reply.chunked)
        rawHttp::sendAll(fd, QByteArray("0\r\n\r\n"));
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes away.
    char sink[1024];
    // Closing with unread input can reset the connection and cost the client the tail of the
    // reply. Reading stops when the client closes or stays quiet for two seconds.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 2000) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
}

} // namespace lark::test
