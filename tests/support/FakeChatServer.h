#pragma once
// An OpenAI-compatible chat server on 127.0.0.1 for client tests, written on
// raw sockets so that every byte and every pause of a reply is the test's:
// plain replies of any status, event streams cut at awkward places, stalls,
// dropped connections. Each request takes the next scripted reply and is
// recorded with its headers and body. One request per connection.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark::test {

class FakeChatServer {
public:
    // One piece of a reply body.
    struct Step {
        enum class Kind {
            send,   // write the bytes (one chunk when the body is chunked)
            gate,   // wait until the test opens this gate (or three minutes pass)
            stall,  // send nothing more until the server shuts down
            drop,   // close the connection now, mid-body
            repeat, // write the bytes again and again, `interval` apart,
                    // until the client goes away or the server shuts down
        };
        Kind kind = Kind::send;
        QByteArray bytes;
        int gate = 0;
        std::chrono::milliseconds interval{0};

        static Step send(QByteArray bytes) { return {Kind::send, std::move(bytes), 0, {}}; }
        static Step waitFor(int gate) { return {Kind::gate, {}, gate, {}}; }
        static Step stall() { return {Kind::stall, {}, 0, {}}; }
        static Step drop() { return {Kind::drop, {}, 0, {}}; }
        // A body that never ends: the bytes at full speed, or dripping.
        static Step endless(QByteArray bytes, std::chrono::milliseconds interval = {})
        {
            return {Kind::repeat, std::move(bytes), 0, interval};
        }
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        // Chunked transfer encoding; otherwise the body has a Content-Length
        // (when it is only sends) or ends when the connection closes.
        bool chunked = false;
        bool stallBeforeHead = false;
        int gateBeforeHead = 0;  // when set, nothing is sent until the test opens this gate
        QByteArray extraHeaders; // complete header lines, each ending "\r\n"
        std::vector<Step> body;

        // A whole body with its length.
        static Reply plain(int status, QByteArray body, QByteArray contentType = "application/json");
        // A server-sent event stream, 200, chunked, one chunk per step.
        static Reply events(std::vector<Step> steps);
        // Accepts the request and never answers.
        static Reply silent();
        // This reply, begun only once the test opens the gate: how a test
        // looks at what shows while a request is under way, however fast
        // the machine would otherwise answer.
        Reply heldAt(int gate) &&;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<std::string, QByteArray> headers; // lower-case names
        QByteArray body;

        QByteArray header(const std::string &lowerName) const;
        QJsonObject json() const;
    };

    FakeChatServer();
    ~FakeChatServer();
    FakeChatServer(const FakeChatServer &) = delete;
    FakeChatServer &operator=(const FakeChatServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/v1"
    QString baseURL() const;

    void enqueue(Reply reply);
    // Answers the requests that find the script empty (instead of a 500),
    // for peers whose requests come in no fixed order; called on the
    // server's thread, with the server locked.
    void setResponder(std::function<Reply(const Request &)> responder);
    std::vector<Request> requests() const;
    // Lets streams waiting at this gate go on.
    void open(int gate);
    // Whether some stream gave up waiting for a gate.
    bool gateTimedOut() const;
    // Body bytes written so far, over every connection.
    qint64 bodyBytesSent() const { return m_bodyBytesSent.load(); }
    // Connections that have a request and have not been closed yet.
    int openConnections() const { return m_openConnections.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    bool waitGate(int gate);
    bool sendBody(int fd, const QByteArray &bytes, bool chunked);
    // False when the server shuts down within the time.
    bool pause(std::chrono::milliseconds time);

    int m_listen = -1;
    int m_port = 0;
    bool m_stopping = false; // guarded by m_mutex
    bool m_gateTimedOut = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers; // guarded by m_mutex
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Reply> m_script;
    std::function<Reply(const Request &)> m_responder;
    std::vector<Request> m_requests;
    std::vector<int> m_openGates;
    std::atomic<qint64> m_bodyBytesSent{0};
    std::atomic<int> m_openConnections{0};
};

} // namespace lark::test
