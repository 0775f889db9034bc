/*
 * Answers GET requests on a loopback port from tables in memory that a test may change while the
 * server runs. Setters write those tables under one mutex; handle() looks the path up under it on
 * a library thread and picks the kind of answer. Streamed bodies come from callbacks that run
 * after handle() has returned, so they watch the atomic stopping flag. Shutdown needs that flag
 * set before the server thread is joined.
 */
#include "StaticSiteServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace lark::test {

struct StaticSiteServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};

    // Guards the containers below, which tests fill and read while the library's workers serve
    // requests.
    mutable std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, int> statuses;
    std::set<std::string> endless;
    std::set<std::string> stalled;
    std::map<std::string, size_t> declared;
    std::map<std::string, int> hungUp;
    QStringList log;

    // The first match wins: status, endless, declared length, stall, then file. The path is logged
    // before the lookup, so requests that end in an error status or a 404 count too.
    void handle(const httplib::Request &req, httplib::Response &res)
    {
        const std::string path = req.path;
        std::unique_lock lock(mutex);
        log.append(QString::fromStdString(path));
        if (const auto it = statuses.find(path); it != statuses.end()) {
            // A status of 200 set over a stored file still yields the text "status 200", not the
            // file.
            res.status = it->second;
            res.set_content("status " + std::to_string(it->second), "text/plain");
            return;
        }
        // Raw bytes: the library would compress a JSON body, and a compressed
        // endless body arrives too slowly to test a size limit.
        if (endless.count(path)) {
            // No length and no chunking: the body runs until the connection
            // closes, as a plain endless stream.
            lock.unlock();
            res.set_content_provider("application/octet-stream", [this](size_t, httplib::DataSink &sink) {
                static const std::string block(16 * 1024, ' ');
                if (stopping || !sink.is_writable())
                    return false;
                return sink.write(block.data(), block.size());
            });
            return;
        }
        if (const auto it = declared.find(path); it != declared.end()) {
            // Copied while the lock is held, since setDeclaredLength() may overwrite the entry
            // once it is released.
            const size_t length = it->second;
            lock.unlock();
            res.set_content_provider(length, "application/octet-stream",
                                     [this](size_t, size_t size, httplib::DataSink &sink) {
                                         static const std::string block(16 * 1024, ' ');
                                         if (stopping)
                                             return false;
                                         // size is what remains of the announced length, so the
                                         // last write is cut to fit: 20000 bytes go out as 16384
                                         // and then 3616.
                                         return sink.write(block.data(), std::min(size, block.size()));
                                     });
            return;
        }
        if (stalled.count(path)) {
            lock.unlock();
            res.set_chunked_content_provider("application/octet-stream", [this, path](size_t, httplib::DataSink &sink) {
                if (stopping)
                    return false;
                if (!sink.is_writable()) {
                    // An answer adds at most one, because returning false ends it; a stall ended
                    // by shutdown is not counted.
                    std::lock_guard gone(mutex);
                    ++hungUp[path];
                    return false;
                }
                // Returning true without writing keeps the answer open; the pause sets how soon a
                // hang-up or shutdown is noticed.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return true;
            });
            return;
        }
        if (const auto it = files.find(path); it != files.end()) {
            res.status = 200;
            res.set_content(it->second, "application/json");
            return;
        }
        res.status = 404;
        res.set_content("not found", "text/plain");
    }
};

// The port is bound before the thread starts, so url() works as soon as the constructor returns.
// It is not written again, which lets port() read it without the mutex.
StaticSiteServer::StaticSiteServer() : d(std::make_unique<Impl>())
{
    // The library writes with plain send(): a client that hangs up in the
    // middle of an endless body must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // A client that stopped reading (an aborted endless body) or an idle
    // kept-alive connection frees its worker soon, so the server shuts down
    // promptly.
    d->server.set_write_timeout(1, 0);
    d->server.set_keep_alive_timeout(1);
    d->server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); });
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
}

StaticSiteServer::~StaticSiteServer()
{
    // A stalled answer goes on for as long as its client stays connected, so without this flag the
    // join below could wait on that client.
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int StaticSiteServer::port() const
{
    return d->port;
}

QString StaticSiteServer::url(const QString &path) const
{
    // The path is filled in last, so a percent escape in it such as %20 is not taken for a place
    // marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

void StaticSiteServer::put(const QString &path, const QByteArray &body)
{
    std::lock_guard lock(d->mutex);
    d->files[path.toStdString()] = body.toStdString();
}

void StaticSiteServer::setStatus(const QString &path, int status)
{
    std::lock_guard lock(d->mutex);
    d->statuses[path.toStdString()] = status;
}

void StaticSiteServer::setEndless(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->endless.insert(path.toStdString());
}

void StaticSiteServer::setDeclaredLength(const QString &path, qint64 bytes)
{
    std::lock_guard lock(d->mutex);
    d->declared[path.toStdString()] = static_cast<size_t>(bytes);
}

void StaticSiteServer::setStall(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->stalled.insert(path.toStdString());
}

QStringList StaticSiteServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

int StaticSiteServer::count(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->log.count(path));
}

int StaticSiteServer::hungUp(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->hungUp.find(path.toStdString());
    return it == d->hungUp.end() ? 0 : it->second;
}

} // namespace lark::test
