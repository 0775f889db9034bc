/*
 * Runs one thread that accepts connections and a worker thread per connection, which reads one
 * request, answers it and closes the socket. Tests fill the file and behaviour maps from their own
 * thread. A worker logs its request, takes the next behaviour queued for that path and copies the
 * file in one locked step, then sends without the lock. A held answer sleeps on m_released until
 * its path's release count changes or the server stops.
 */
#include "support/FileTestServer.h"

#include "support/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace lark::test {

// Lower-cases the name to match the keys serve() stores; a missing header reads the same as one
// sent without a value.
std::string FileTestServer::Request::header(const std::string &name) const
{
    const auto it = headers.find(rawHttp::lowerAscii(name));
    return it == headers.end() ? std::string() : it->second;
}

FileTestServer::FileTestServer()
{
    m_listen = rawHttp::listenOnLoopback(&m_port);
    m_thread = std::thread([this] { acceptLoop(); });
}

FileTestServer::~FileTestServer()
{
    {
        // Setting the flag under the mutex keeps a held worker from checking it just before the
        // change and then sleeping through the notification.
        std::lock_guard guard(m_mutex);
        m_stop = true;
    }
    m_released.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    // The accept thread goes first because it appends to m_workers; after that the list can be
    // walked without the lock. A worker in a fixed stall still sleeps to its end, which delays the
    // destructor.
    m_thread.join();
    for (std::thread &t : m_workers)
        t.join();
}

QString FileTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FileTestServer::addFile(const std::string &path, QByteArray body, std::string etag)
{
    std::lock_guard guard(m_mutex);
    m_files[path] = Resource{std::move(body), std::move(etag)};
}

void FileTestServer::queue(const std::string &path, Behaviour behaviour)
{
    std::lock_guard guard(m_mutex);
    m_behaviours[path].push_back(std::move(behaviour));
}

void FileTestServer::unqueue(const std::string &path)
{
    std::lock_guard guard(m_mutex);
    m_behaviours.erase(path);
}

std::vector<FileTestServer::Request> FileTestServer::requests() const
{
    std::lock_guard guard(m_mutex);
    return m_log;
}

int FileTestServer::count(const std::string &path) const
{
    std::lock_guard guard(m_mutex);
    // The whole request target is compared, so a query string counts as part of the path.
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const Request &r) { return r.target == path; }));
}

int FileTestServer::holding(const std::string &path) const
{
    std::lock_guard guard(m_mutex);
    const auto it = m_holding.find(path);
    return it == m_holding.end() ? 0 : it->second;
}

void FileTestServer::release(const std::string &path)
{
    {
        std::lock_guard guard(m_mutex);
        // A counter rather than a flag: one call ends the answers held on the path now, while one
        // held later starts from the new count and waits for the next call.
        ++m_releaseCount[path];
    }
    m_released.notify_all();
}

void FileTestServer::acceptLoop()
{
    // A hard cap keeps a broken test from serving forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_listen, POLLIN, 0};
        // The 100 ms time-out brings the loop back to m_stop and the deadline even when nobody
        // connects.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard guard(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void FileTestServer::serve(int fd)
{
    std::string head;
    char buf[4096];
    // Stops at the blank line after the headers, at 64 KiB, after five seconds of silence or when
    // the peer closes; whatever has arrived is still parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, size_t(n));
    }
    std::istringstream in(head);
    Request req;
    std::string version;
    in >> req.method >> req.target >> version;
    std::string line;
    // Drops the rest of the request line, which >> leaves unread, so that the loop starts at the
    // first header.
    std::getline(in, line);
    while (std::getline(in, line) && line != "\r" && !line.empty()) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        req.headers[rawHttp::lowerAscii(line.substr(0, colon))] = value;
    }

    Behaviour behaviour;
    Resource resource;
    bool found = false;
    {
        std::lock_guard guard(m_mutex);
        // Logged before anything is sent, so a client that has its answer is already included in
        // count().
        m_log.push_back(req);
        auto &q = m_behaviours[req.target];
        if (!q.empty()) {
            behaviour = q.front();
            q.pop_front();
        }
        const auto it = m_files.find(req.target);
        if (it != m_files.end()) {
            resource = it->second;
            found = true;
        }
    }

    auto finish = [&] {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    };

    if (!behaviour.location.empty()) {
        const int status = behaviour.status ? behaviour.status : 302;
        rawHttp::sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + rawHttp::reasonPhrase(status)
                                 + "\r\nLocation: " + behaviour.location
                                 + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return finish();
    }
    // A queued status wins over an existing file; 404 is left for unknown paths with no status
    // queued.
    if (behaviour.status || !found) {
        const int status = behaviour.status ? behaviour.status : 404;
        const std::string body = "status " + std::to_string(status);
        rawHttp::sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + rawHttp::reasonPhrase(status)
                                 + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size())
                                 + "\r\nConnection: close\r\n\r\n" + body);
        return finish();
    }

    const long long total = resource.body.size();
    long long start = 0;
    int status = 200;
    const std::string range = req.header("range");
    const std::string ifRange = req.header("if-range");
    // When If-Range names another ETag than the stored one, the range is ignored and the whole
    // file goes out with 200, so a resuming client does not join two versions.
    if (!range.empty() && !behaviour.ignoreRange && (ifRange.empty() || ifRange == resource.etag)
        && range.rfind("bytes=", 0) == 0) {
        start = std::atoll(range.c_str() + 6);
        if (start >= total) {
            rawHttp::sendAll(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(total)
                                     + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return finish();
        }
        status = 206;
    }
    // The end of what this response declares (a range may be capped).
    long long declaredEnd = total;
    // With 100 bytes, start 40 and rangeLimit 20 this gives 60: Content-Length is 20 and
    // Content-Range is bytes 40-59/100.
    if (status == 206 && behaviour.rangeLimit > 0)
        declaredEnd = std::min(total, start + behaviour.rangeLimit);
    std::string headers = "HTTP/1.1 " + std::to_string(status) + " " + rawHttp::reasonPhrase(status)
                        + "\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: " + behaviour.acceptRanges
                        + "\r\nETag: " + resource.etag + "\r\nContent-Length: " + std::to_string(declaredEnd - start)
                        + "\r\nConnection: close\r\n";
    if (status == 206)
        headers += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(declaredEnd - 1) + "/"
                 + std::to_string(total) + "\r\n";
    headers += "\r\n";
    if (!rawHttp::sendAll(fd, headers))
        return finish();
    long long end = declaredEnd;
    // The cut changes what is sent, not the declared length, so the client can see that the body
    // is incomplete. With 100 bytes, start 40 and cutAfter 10, the headers promise 60 bytes and 10
    // follow.
    if (behaviour.cutAfter >= 0)
        end = std::min(declaredEnd, start + behaviour.cutAfter);
    rawHttp::sendAll(fd, resource.body.constData() + start, size_t(end - start));
    if (behaviour.stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.stallMs));
    if (behaviour.held) {
        std::unique_lock lock(m_mutex);
        // The count is read and m_holding raised under one lock, so a test that sees holding()
        // rise can call release() and be sure to end this wait.
        const int releases = m_releaseCount[req.target];
        ++m_holding[req.target];
        m_released.wait(lock, [&] { return m_stop || m_releaseCount[req.target] != releases; });
        --m_holding[req.target];
    }
    finish();
}

} // namespace lark::test
