// The online side of BankStore: bank index documents, imports from an
// address, index loading with its companion, and imports of chosen entries.
#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "content/BankText.h"
#include "content/URLImportError.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSet>

namespace lark {

// loadOnlineIndex looks for this name in the folder of the index it opened, and also compares the
// opened address with it so that a companion never looks for its own companion.
const QString BankStore::companionIndexFileName = QStringLiteral("collections.extra.json");

namespace {

// Tries the file name, then the host, then a fixed word, so the result is never empty. The first
// emptiness test has to follow the chop, because a name that is only ".package" becomes empty
// there.
QString fallbackNameFor(const QUrl &url)
{
    QString name = bankFileBaseName(urlImport::lastPathComponent(url));
    if (name.toLower().endsWith(u".package"))
        name.chop(8);
    if (name.isEmpty())
        name = url.host();
    if (name.isEmpty())
        name = QStringLiteral("题库");
    return name;
}

// The companion wins for a path that both indexes list, but borrows the first index's description
// when it has none. With a and b ("x") in the first and b and c in the companion, the result is a,
// b ("x"), c: what only the first lists, then the whole companion in its own order.
BankIndex merged(const BankIndex &first, const BankIndex &companion)
{
    QHash<QString, QString> descriptions;
    for (const IndexEntry &e : first.entries)
        if (e.description)
            descriptions.insert(e.path, *e.description);
    QSet<QString> companionPaths;
    QList<IndexEntry> theirs = companion.entries;
    for (IndexEntry &e : theirs) {
        companionPaths.insert(e.path);
        if (!e.description && descriptions.contains(e.path))
            e.description = descriptions.value(e.path);
    }
    BankIndex out;
    out.url = first.url;
    for (const IndexEntry &e : first.entries)
        if (!companionPaths.contains(e.path))
            out.entries.append(e);
    out.entries.append(theirs);
    return out;
}

} // namespace

// All or nothing: one element that is not a string ending in ".json" makes the whole document "not
// an index". importURL relies on this strictness, because nullopt is what sends a body on to be
// read as a package or a bank. An empty array is not an index either.
std::optional<QStringList> BankStore::indexPaths(const QByteArray &bytes)
{
    const auto doc = bankDocument::parse(bytes);
    if (!doc)
        return std::nullopt;
    QJsonArray array;
    if (doc->isArray()) {
        array = doc->array();
    } else {
        const QJsonValue collections = doc->object().value(u"collections");
        if (!collections.isArray())
            return std::nullopt;
        array = collections.toArray();
    }
    if (array.isEmpty())
        return std::nullopt;
    QStringList paths;
    paths.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isString())
            return std::nullopt;
        const QString path = bankText::trimBlanks(v.toString());
        // The path is already trimmed, so a line feed found here lies inside it.
        if (!path.toLower().endsWith(u".json") || path.contains(u'\n'))
            return std::nullopt;
        paths.append(path);
    }
    return paths;
}

// Descriptions are optional extras, so a problem here gives an empty map and never an error. A
// single value that is not a string discards all of them, while a blank one is merely left out.
QHash<QString, QString> BankStore::indexDescriptions(const QByteArray &bytes)
{
    QHash<QString, QString> out;
    const auto doc = bankDocument::parse(bytes);
    if (!doc || !doc->isObject())
        return out;
    const QJsonValue descriptions = doc->object().value(u"descriptions");
    if (!descriptions.isObject())
        return out;
    const QJsonObject o = descriptions.toObject();
    // Checks every value before anything is inserted, so a bad value late in the object cannot
    // leave a partial map.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!it.value().isString())
            return {};
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString text = bankText::trimBlanks(it.value().toString());
        if (!text.isEmpty())
            out.insert(it.key(), text);
    }
    return out;
}

// Has three outcomes: nullopt when the bytes are not an index, an exception when they are one that
// cannot be used, and otherwise the entries with their addresses resolved against the index's
// folder. Callers depend on the difference between the first two.
std::optional<BankIndex> BankStore::indexAt(const QUrl &url, const QByteArray &bytes) const
{
    const auto paths = indexPaths(bytes);
    if (!paths)
        return std::nullopt;
    const QStringList accepted = urlImport::acceptedPaths(*paths);
    // The limit applies to the paths that acceptedPaths lets through, not to the raw list.
    if (accepted.size() > m_limits.maxReferences)
        throw URLImportError::tooManyReferences(m_limits.maxReferences);
    // Throws instead of returning nullopt, so that importURL stops here and does not try to read
    // the index as a bank.
    if (accepted.isEmpty())
        throw PackageError::empty();
    const QHash<QString, QString> descriptions = indexDescriptions(bytes);
    const QUrl folder = urlImport::folderOf(url);
    BankIndex index;
    index.url = url;
    for (const QString &path : accepted) {
        IndexEntry entry;
        entry.path = path;
        entry.url = urlImport::appendPath(folder, path);
        if (const auto it = descriptions.constFind(path); it != descriptions.constEnd())
            entry.description = *it;
        index.entries.append(std::move(entry));
    }
    return index;
}

// The address is taken by value and the budget is a local, so both live in the coroutine's frame
// and stay valid while the download is suspended.
QCoro::Task<QByteArray> BankStore::download(QUrl url, QNetworkAccessManager *session) const
{
    URLImportBudget budget(m_limits);
    QByteArray body = co_await urlImport::download(session, url, &budget, false);
    co_return body;
}

QCoro::Task<RemoteBank> BankStore::importURL(QUrl url, QNetworkAccessManager *session) const
{
    URLImportBudget budget(m_limits);
    RemoteBank result = co_await importURL(url, session, &budget);
    co_return result;
}

// The body is tried as an index, then as a package, then as a bank file, and only the last two
// store anything. The store, the session and the budget are used again after suspension, so they
// must outlive the task.
QCoro::Task<RemoteBank> BankStore::importURL(QUrl url, QNetworkAccessManager *session, URLImportBudget *budget) const
{
    if (!urlImport::isWebAddress(url))
        throw URLImportError::badURL();
    const QByteArray body = co_await urlImport::download(session, url, budget, false);
    const QString fallback = fallbackNameFor(url);

    if (auto index = indexAt(url, body))
        co_return RemoteBank{std::move(*index)};

    if (isPackage(body, urlImport::lastPathComponent(url))) {
        const QStringList refs = references(body);
        // Checked before the first referenced file is requested, so an oversized package costs
        // only its own download.
        if (refs.size() > m_limits.maxReferences)
            throw URLImportError::tooManyReferences(m_limits.maxReferences);
        const QUrl folder = urlImport::folderOf(url);
        // The loader given to importPackage returns bytes directly and cannot await, so every
        // referenced file is fetched beforehand. A failed download therefore throws before
        // importPackage has been called.
        QHash<QString, QByteArray> kept;
        for (const QString &path : refs) {
            const QUrl target = urlImport::appendPath(folder, path);
            QByteArray bytes = co_await urlImport::download(session, target, budget, false);
            kept.insert(path, std::move(bytes));
        }
        // Serves the files fetched above and never goes to the network; a path that references()
        // did not report ends in a "missing" error.
        const Loader load = [&kept](const QString &path) -> QByteArray {
            const auto it = kept.constFind(path);
            if (it == kept.constEnd())
                throw PackageError::missing(path);
            return *it;
        };
        PackageImport imported = importPackage(body, fallback, load);
        co_return RemoteBank{ImportedBank{std::move(imported)}};
    }

    BankCollection collection = parse(body, fallback);
    // Must come before save, since afterwards the collection would be compared with its own stored
    // copy.
    if (storesSameContent(collection))
        throw BankError::duplicate(collection.name);
    save(collection);
    co_return RemoteBank{ImportedBank{std::move(collection)}};
}

// The requested index is mandatory and its errors reach the caller, while the companion is a
// bonus: whatever LarkError it causes, the first index is returned alone. Both downloads draw on
// one budget.
QCoro::Task<BankIndex> BankStore::loadOnlineIndex(QUrl url, QNetworkAccessManager *session) const
{
    if (!urlImport::isWebAddress(url))
        throw URLImportError::badURL();
    URLImportBudget budget(m_limits);
    const QByteArray body = co_await urlImport::download(session, url, &budget, false);
    // Opening the index only reads: a bank file or package at this address is
    // not imported behind the user's back.
    const std::optional<BankIndex> first = indexAt(url, body);
    if (!first)
        throw URLImportError::notIndex();
    if (urlImport::lastPathComponent(url) == companionIndexFileName)
        co_return *first;

    const QUrl companionURL = urlImport::appendPath(urlImport::folderOf(url), companionIndexFileName);
    QByteArray companionBody;
    bool fetched = true;
    try {
        companionBody = co_await urlImport::download(session, companionURL, &budget, false);
    } catch (const LarkError &) {
        // Only a LarkError counts as "no companion"; other exceptions still leave the coroutine.
        fetched = false;
    }
    if (!fetched)
        co_return *first;
    std::optional<BankIndex> companion;
    try {
        // indexAt can throw here, for example when the companion lists too many files, and that
        // must not cost the user the index already loaded.
        companion = indexAt(companionURL, companionBody);
    } catch (const LarkError &) {
        companion.reset();
    }
    if (!companion)
        co_return *first;
    co_return merged(*first, *companion);
}

// Imports one entry after another and gives one result per entry, in the order asked. A failure is
// recorded in its own result and the loop goes on, so banks saved earlier stay saved.
QCoro::Task<QList<EntryImport>> BankStore::importEntries(QList<IndexEntry> entries,
                                                         QNetworkAccessManager *session) const
{
    QList<EntryImport> results;
    results.reserve(entries.size());
    for (const IndexEntry &entry : std::as_const(entries)) {
        EntryImport result;
        result.entry = entry;
        std::optional<RemoteBank> remote;
        try {
            // A new budget for each entry, so a large bank does not use up the allowance of those
            // after it.
            URLImportBudget budget(m_limits);
            const QUrl target = entry.url;
            RemoteBank got = co_await importURL(target, session, &budget);
            remote = std::move(got);
        } catch (const LarkError &e) {
            // The caught exception ends with its handler, so the result needs a copy of its own.
            // clone() supplies one and the shared pointer takes ownership.
            result.failure.reset(e.clone());
        } catch (const std::exception &e) {
            result.failure = std::make_shared<LarkError>(QString::fromUtf8(e.what()));
        }
        if (remote) {
            // An entry that turns out to be another index is reported as a failure and not
            // followed, so imports cannot recurse. Nothing was stored for it.
            if (std::holds_alternative<BankIndex>(*remote))
                result.failure = std::make_shared<URLImportError>(URLImportError::nestedIndex(entry.path));
            else
                result.imported = std::get<ImportedBank>(std::move(*remote));
        }
        results.append(std::move(result));
    }
    co_return results;
}

} // namespace lark
