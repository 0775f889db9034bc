#pragma once
// A small web server on 127.0.0.1 (port chosen by the system) for the news
// tests: fixed answers per path, redirects, a body that never ends, and a log
// of every request with its User-Agent. Unknown paths answer 404.
#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace lark::test {

class NewsTestServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        std::string location;      // sent as Location (for 3xx answers)
        bool endless = false;      // stream chunks until the client gives up
        bool compressible = false; // sent as text/html, which the server compresses when asked
        std::string after;         // answer only once this path has been requested (waits two minutes at most)
    };
    struct Request {
        std::string path;
        std::string userAgent;
    };

    NewsTestServer();
    ~NewsTestServer();
    NewsTestServer(const NewsTestServer &) = delete;
    NewsTestServer &operator=(const NewsTestServer &) = delete;

    // "http://127.0.0.1:PORT" + path.
    QString url(const std::string &path) const;
    void set(const std::string &path, Reply reply);
    void set(const std::string &path, int status, QByteArray body);

    std::vector<Request> requests() const;
    int hits(const std::string &path) const;

    // Stops listening; later connections are refused.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace lark::test
