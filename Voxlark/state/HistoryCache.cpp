#include "state/HistoryCache.h"

#include "state/AppState.h"
#include "storage/HistoryStore.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <vector>

namespace lark {

namespace {
// 18,300 days ahead: every day folder a user can have in practice.
constexpr qint64 kAllDaysAhead = 1'581'120'000;
} // namespace

HistoryCache &HistoryCache::of(AppState &app)
{
    auto *index = app.findChild<HistoryCache *>(QString(), Qt::FindDirectChildrenOnly);
    return index ? *index : *new HistoryCache(app, &app);
}

HistoryCache::HistoryCache(AppState &app, QObject *parent)
    : QObject(parent), m_app(app), m_pool(std::make_unique<QThreadPool>())
{
    // One read at a time; the store spreads a read's days over its own
    // workers.
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(QStringLiteral("historyCache"));
}

HistoryCache::~HistoryCache()
{
    // A read under way owns nothing of ours; it is waited for, not cut off.
    m_pool->waitForDone();
}

QList<RecordEntry> HistoryCache::readAll(const QString &userFolder, const QDateTime &now)
{
    const HistoryStore store(userFolder);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    QMap<QString, QList<RecordEntry>> days = store.records(from, now.addSecs(kAllDaysAhead));
    // The records are moved, not copied, and sorted by their instants worked
    // out once each: comparing dates is most of a sort's cost otherwise.
    QList<RecordEntry> read;
    qsizetype count = 0;
    for (const QList<RecordEntry> &day : std::as_const(days))
        count += day.size();
    read.reserve(count);
    for (QList<RecordEntry> &day : days) {
        for (RecordEntry &entry : day)
            read.append(std::move(entry));
        day = {};
    }
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(read.size()));
    for (qsizetype i = 0; i < read.size(); ++i)
        order.emplace_back(read[i].meta.date.toMSecsSinceEpoch(), i);
    // Newest first; equal instants keep the store's order.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<RecordEntry> all;
    all.reserve(read.size());
    for (const auto &[instant, i] : order)
        all.append(std::move(read[i]));
    return all;
}

HistoryCache::Key HistoryCache::currentKey() const
{
    return Key{m_app.userURL(), m_app.historyRevision()};
}

bool HistoryCache::isCurrent() const
{
    return m_key.revision >= 0 && m_key == currentKey();
}

bool HistoryCache::request()
{
    if (isCurrent())
        return true;
    if (!m_running)
        start();
    else if (m_runningKey != currentKey())
        m_queued = true;
    return false;
}

void HistoryCache::refresh()
{
    if (m_running)
        m_queued = true;
    else
        start();
}

void HistoryCache::start()
{
    m_running = true;
    m_queued = false;
    m_runningKey = currentKey();
    ++m_readsStarted;
    const Key key = m_runningKey;
    auto *watcher = new QFutureWatcher<QList<RecordEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        finished(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_pool.get(), &HistoryCache::readAll, key.folder, m_app.now()));
}

void HistoryCache::finished(const Key &key, QList<RecordEntry> entries)
{
    m_running = false;
    // Records changed while reading, or a page asked for a newer read: the
    // pages waiting get that one instead.
    if (m_queued || key != currentKey()) {
        start();
        return;
    }
    m_entries = std::move(entries);
    m_key = key;
    emit loaded();
}

} // namespace lark
