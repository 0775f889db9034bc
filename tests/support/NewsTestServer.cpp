/*
 * Serves canned replies through httplib, whose listening loop runs on a thread of its own. One
 * catch-all GET handler logs the request, looks up the reply for its path, waits if that reply
 * depends on another path, and then sends it. Tests set replies and read the log from their own
 * thread, so both are guarded by the mutex in State. The constructor returns once the server is
 * running, and stop() ends the loop and joins its thread.
 */
#include "support/NewsTestServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace lark::test {

struct NewsTestServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, Reply> replies;
    std::vector<Request> log;
};

NewsTestServer::NewsTestServer() : m(std::make_unique<State>())
{
    m->server.Get(R"(.*)", [this](const httplib::Request &req, httplib::Response &res) {
        Reply reply;
        {
            std::unique_lock lock(m->mutex);
            // Logged before the lookup and the wait, so unknown paths count as hits too, and two
            // replies that wait for each other's path both get through.
            m->log.push_back({req.path, req.get_header_value("User-Agent")});
            m->arrived.notify_all();
            auto it = m->replies.find(req.path);
            if (it == m->replies.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            // Copied because the wait below lets go of the mutex, and set() may replace the stored
            // reply meanwhile.
            reply = it->second;
            if (!reply.after.empty()) {
                // The predicate searches the whole log, so a path requested earlier ends the wait
                // at once. After a time-out the reply is sent all the same.
                m->arrived.wait_for(lock, std::chrono::seconds(120), [&] {
                    for (const Request &r : m->log)
                        if (r.path == reply.after)
                            return true;
                    return false;
                });
            }
        }
        res.status = reply.status;
        if (!reply.location.empty())
            res.set_header("Location", reply.location);
        // The server compresses text types when the client accepts it;
        // other bodies go out as they are.
        const std::string type = reply.compressible ? "text/html; charset=utf-8" : "application/octet-stream";
        if (reply.endless) {
            res.set_chunked_content_provider(type, [](size_t offset, httplib::DataSink &sink) {
                // Bounded all the same, so a client that never gives up
                // fails its test instead of hanging it.
                static const std::string chunk(64 * 1024, 'x');
                if (!sink.is_writable())
                    return false;
                // The check comes before each 64 KiB chunk: at exactly 40 MiB, after 640 chunks,
                // one more is sent, and the next call ends the body.
                if (offset > size_t(40) * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), chunk.size());
            });
            return;
        }
        res.set_content(reply.body.toStdString(), type);
    });
    // One request per connection: a kept-alive connection would hold stop()
    // for the keep-alive time-out.
    m->server.set_keep_alive_max_count(1);
    // Binding here, before the thread starts, makes the port known to url() without waiting for
    // the loop.
    m->port = m->server.bind_to_any_port("127.0.0.1");
    m->thread = std::thread([state = m.get()] { state->server.listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!m->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

NewsTestServer::~NewsTestServer()
{
    stop();
}

void NewsTestServer::stop()
{
    m->server.stop();
    // A second call finds the thread already joined, so a test may stop the server itself and the
    // destructor can still call this.
    if (m->thread.joinable())
        m->thread.join();
}

QString NewsTestServer::url(const std::string &path) const
{
    // The path is appended as it is and needs its leading slash. The port is kept after stop(), so
    // a test can still build the address of a server that is gone.
    return QStringLiteral("http://127.0.0.1:%1").arg(m->port) + QString::fromStdString(path);
}

void NewsTestServer::set(const std::string &path, Reply reply)
{
    std::lock_guard lock(m->mutex);
    // Replaces any earlier reply for the path; it serves every later request until set again, not
    // just one.
    m->replies[path] = std::move(reply);
}

void NewsTestServer::set(const std::string &path, int status, QByteArray body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    set(path, std::move(reply));
}

std::vector<NewsTestServer::Request> NewsTestServer::requests() const
{
    std::lock_guard lock(m->mutex);
    return m->log;
}

int NewsTestServer::hits(const std::string &path) const
{
    std::lock_guard lock(m->mutex);
    int n = 0;
    for (const Request &r : m->log)
        n += r.path == path ? 1 : 0;
    return n;
}

} // namespace lark::test
