#pragma once
// Online topic sets: downloaded from a topic index (the bank index form), kept
// in a cache file and read back later.
#include "content/TopicSet.h"
#include "content/URLImportDownload.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace lark {

class TopicCatalog {
public:
    // directory: the folder of "topics-cache.json" (the application folder).
    TopicCatalog(QString directory, QUrl indexURL, URLImportLimits limits = {});

    // The cache file's path.
    QString cacheURL() const { return m_cacheFile; }
    const QUrl &indexURL() const { return m_indexURL; }

    // The asset server's topic index.
    static QUrl defaultIndexURL();

    // The sets of the last successful refresh; empty when the cache is
    // missing or damaged. Never fails.
    QList<TopicSet> loadCached() const;
    // Downloads the index and every set it lists, one after another; keeps the
    // sets that hold topics and replaces the cache with them. Fails with
    // URLImportError (index download), TopicError or FileError (cache write);
    // a failed refresh leaves the cache as it was.
    QCoro::Task<QList<TopicSet>> refresh(QNetworkAccessManager *session) const;
    // A set object, or a bare array of items (a set with an empty name). The
    // error of the array reading when neither fits.
    static TopicSet decodeSet(const QByteArray &bytes);
    // GET that always goes to the network; URLImportError.
    QCoro::Task<QByteArray> download(QUrl url, QNetworkAccessManager *session) const;

private:
    QString m_directory;
    QString m_cacheFile;
    QUrl m_indexURL;
    URLImportLimits m_limits;
};

} // namespace lark
