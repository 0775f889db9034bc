#pragma once
// A small HTTP/1.1 file server on 127.0.0.1 for download tests: Range and
// If-Range, ETags, redirects, injected statuses, connections cut after N
// bytes, stalls, and a log of every request. Each behaviour queued for a path
// serves one request, then the path answers normally again.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark::test {

class FileTestServer {
public:
    struct Behaviour {
        int status = 0;                     // answer this status with a short body (0: serve the file)
        long long cutAfter = -1;            // close the connection after this many body bytes
        int stallMs = 0;                    // after the headers (and cutAfter bytes), go silent this long
        bool held = false;                  // after the headers (and cutAfter bytes), go silent until released
        bool ignoreRange = false;           // answer 200 with the whole body even to a Range request
        std::string location;               // redirect (status 3xx) to this address
        std::string acceptRanges = "bytes"; // the Accept-Ranges header of a served file
        long long rangeLimit = 0;           // answer a range with at most this many bytes (a complete, shorter 206)
    };
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // lower-case names
        std::string header(const std::string &name) const;
    };

    FileTestServer();
    ~FileTestServer();
    FileTestServer(const FileTestServer &) = delete;
    FileTestServer &operator=(const FileTestServer &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    void addFile(const std::string &path, QByteArray body, std::string etag = "\"v1\"");
    void queue(const std::string &path, Behaviour behaviour);
    // Drops the behaviours still queued for the path.
    void unqueue(const std::string &path);
    std::vector<Request> requests() const;
    int count(const std::string &path) const;
    // Answers to the path held silent right now (Behaviour::held): wait for
    // one to look at a transfer under way, then release() it. A fixed stall
    // (stallMs) is no such window: a slow machine may still be starting when
    // it ends.
    int holding(const std::string &path) const;
    // Lets the held answers to the path end (the connection closes, as after
    // a stall); the server's end releases every one.
    void release(const std::string &path);

private:
    struct Resource {
        QByteArray body;
        std::string etag;
    };
    void acceptLoop();
    void serve(int fd);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::condition_variable m_released;
    std::map<std::string, int> m_holding;      // guarded by m_mutex
    std::map<std::string, int> m_releaseCount; // guarded by m_mutex
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, Resource> m_files;
    std::map<std::string, std::deque<Behaviour>> m_behaviours;
    std::vector<Request> m_log;
    std::vector<std::thread> m_workers;
};

} // namespace lark::test
