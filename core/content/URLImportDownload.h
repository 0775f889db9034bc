#pragma once
// Downloads of online banks, indexes and topic sets: one GET per document with
// no header added, bounded in size, per-request idle time and overall time,
// and the rules for turning paths from an index into addresses.
#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

namespace lark {

struct URLImportLimits {
    // Per document: a hostile or broken server cannot stream without end.
    qint64 maxDocumentBytes = 32LL * 1024 * 1024;
    // All documents of one operation together (a package of many files).
    qint64 maxTotalBytes = 256LL * 1024 * 1024;
    // Paths of one index or references of one package.
    int maxReferences = 1000;
    // Longest wait for the next data of one request.
    int idleTimeoutMs = 30000;
    // One whole operation (an import, an index load, a topic refresh).
    int deadlineMs = 10 * 60 * 1000;
};

// What one operation may still spend: time to its deadline and bytes.
class URLImportBudget {
public:
    explicit URLImportBudget(const URLImportLimits &limits);
    const URLImportLimits &limits() const { return m_limits; }
    qint64 remainingMs() const;
    qint64 remainingBytes() const { return m_limits.maxTotalBytes - m_spent; }
    void spend(qint64 bytes) { m_spent += bytes; }

private:
    URLImportLimits m_limits;
    QElapsedTimer m_clock;
    qint64 m_spent = 0;
};

namespace urlImport {

// An http or https address (scheme in any letter case) with a host.
bool isWebAddress(const QUrl &url);
// The full address as the messages show it.
QString addressText(const QUrl &url);
// The last non-empty path component, decoded; empty when there is none.
QString lastPathComponent(const QUrl &url);
// The address with its last path component removed (a trailing "/" ends the
// folder already), without query or fragment.
QUrl folderOf(const QUrl &url);
// The folder address with each non-empty "/"-separated component of a
// relative path appended, every component percent-encoded on its own, so no
// "?", "#", "%2F" or ".." in a path can change what is addressed.
QUrl appendPath(const QUrl &folder, const QString &relativePath);
// The paths of an index that may be fetched, in order: no absolute paths, no
// "://", no ".." component, no NUL, each once.
QStringList acceptedPaths(const QStringList &paths);

// GET of one document. Fails with URLImportError: http for a status outside
// 200..299, network for transport failures, a body over the limits or the
// operation's deadline. alwaysNetwork bypasses any local cache.
QCoro::Task<QByteArray> download(QNetworkAccessManager *session, QUrl url, URLImportBudget *budget, bool alwaysNetwork);

} // namespace urlImport
} // namespace lark
