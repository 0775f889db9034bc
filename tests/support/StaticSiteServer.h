#pragma once
// A static HTTP site on 127.0.0.1 (a free port) for the online bank and topic
// tests: files held in memory, per-path status overrides, bodies that never
// end or stall, and a log of every requested path. Runs on its own threads,
// so a test may await a Qt client on the main thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace lark::test {

class StaticSiteServer {
public:
    StaticSiteServer();
    ~StaticSiteServer();
    StaticSiteServer(const StaticSiteServer &) = delete;
    StaticSiteServer &operator=(const StaticSiteServer &) = delete;

    int port() const;
    // "http://127.0.0.1:PORT" + path (path begins with "/").
    QString url(const QString &path) const;

    // Serves bytes at a decoded path such as "/banks/collections.json".
    void put(const QString &path, const QByteArray &body);
    // Answers the path with this status and a short body instead.
    void setStatus(const QString &path, int status);
    // Streams bytes at the path, without a length, until the client goes away.
    void setEndless(const QString &path);
    // Announces a body of this many bytes (and sends it if asked to).
    void setDeclaredLength(const QString &path, qint64 bytes);
    // Sends the headers, then nothing, until the client goes away.
    void setStall(const QString &path);

    // Decoded paths of every request so far, in order of arrival.
    QStringList requests() const;
    int count(const QString &path) const;
    // How many stalled answers to the path ended because the client went away.
    int hungUp(const QString &path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lark::test
