/*
 * Keeps topic sets available offline and renews them from an online index. refresh() downloads the
 * index, then each file it accepts, decodes these with decodeSet() and replaces the cache file
 * with the result. loadCached() reads that file back without touching the network. The two share
 * only the file, so a refresh reaches later loads through it and not through memory.
 */
#include "content/TopicCatalog.h"

#include "config/AppConfig.h"

#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "content/URLImportError.h"
#include "util/FileOps.h"
#include "util/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace lark {

// The cache path is built from the member, because the parameter has been moved from by then.
// m_directory must therefore be declared before m_cacheFile in the class.
TopicCatalog::TopicCatalog(QString directory, QUrl indexURL, URLImportLimits limits)
    : m_directory(std::move(directory)), m_cacheFile(m_directory + QStringLiteral("/topics-cache.json")),
      m_indexURL(std::move(indexURL)), m_limits(limits)
{}

QUrl TopicCatalog::defaultIndexURL()
{
    return QUrl(AppConfig::defaultTopicIndexURL());
}

// A cache that is absent, unreadable or malformed counts as empty and is not an error. One bad set
// discards the rest too.
QList<TopicSet> TopicCatalog::loadCached() const
{
    QFile file(m_cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray())
        return {};
    QList<TopicSet> sets;
    try {
        for (const QJsonValue &v : doc.array())
            sets.append(TopicSet::fromJson(json::toObject(v, u"topics-cache.json")));
    } catch (const LarkError &) {
        return {};
    }
    return sets;
}

// Accepts a complete set object or a bare array of topics; the array form fills in nothing but the
// items.
TopicSet TopicCatalog::decodeSet(const QByteArray &bytes)
{
    const auto doc = bankDocument::parse(bytes);
    if (doc && doc->isObject()) {
        try {
            return TopicSet::fromJson(doc->object());
        } catch (const DecodeError &) {
            // Falls through to the array form, whose error is the one reported.
        }
    }
    if (!doc)
        throw DecodeError(QStringLiteral("数据不是有效的 JSON"));
    if (!doc->isArray())
        throw DecodeError(QStringLiteral("数据格式错误：顶层应为话题数组"));
    TopicSet set;
    for (const QJsonValue &v : doc->array())
        set.items.append(TopicItem::fromJson(json::toObject(v, u"items")));
    return set;
}

QCoro::Task<QByteArray> TopicCatalog::download(QUrl url, QNetworkAccessManager *session) const
{
    URLImportBudget budget(m_limits);
    QByteArray body = co_await urlImport::download(session, url, &budget, true);
    co_return body;
}

// One budget spans the index and all its files. A file that fails is noted and skipped, so the
// refresh succeeds if at least one set with topics arrives.
QCoro::Task<QList<TopicSet>> TopicCatalog::refresh(QNetworkAccessManager *session) const
{
    URLImportBudget budget(m_limits);
    const QUrl index = m_indexURL;
    const QByteArray body = co_await urlImport::download(session, index, &budget, true);
    const auto paths = BankStore::indexPaths(body);
    if (!paths)
        throw TopicError::badIndex();
    const QStringList accepted = urlImport::acceptedPaths(*paths);
    if (accepted.size() > m_limits.maxReferences)
        throw URLImportError::tooManyReferences(m_limits.maxReferences);

    const QUrl folder = urlImport::folderOf(index);
    QList<TopicSet> taken;
    QStringList failures;
    for (const QString &path : accepted) {
        const QUrl target = urlImport::appendPath(folder, path);
        try {
            const QByteArray bytes = co_await urlImport::download(session, target, &budget, true);
            TopicSet set = decodeSet(bytes);
            // A set without topics is dropped silently and adds no failure line.
            if (!set.items.isEmpty())
                taken.append(std::move(set));
        } catch (const LarkError &e) {
            failures.append(path + QStringLiteral("（") + e.message() + QStringLiteral("）"));
        }
    }
    // Thrown before anything is written, so a refresh that brings nothing leaves the previous
    // cache in place.
    if (taken.isEmpty())
        throw TopicError::allFailed(failures);

    files::makePath(m_directory);
    QJsonArray array;
    for (const TopicSet &set : std::as_const(taken))
        array.append(set.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Replaces the whole cache, so a set whose file failed this time is gone from it until a later
    // refresh succeeds.
    files::writeAtomically(m_cacheFile, bytes);
    co_return taken;
}

} // namespace lark
