/*
 * Bridges one receiver to the shared history cache: ask() marks the request waiting, and
 * deliver(), reached by loaded() or a queued call, hands over the records.
 */
#include "state/HistoryRequest.h"

#include "state/HistoryCache.h"

#include <QMetaObject>
#include <QObject>

namespace lark {

HistoryRequest::HistoryRequest(AppState &app, QObject *receiver, Take take)
    : m_app(app), m_receiver(receiver), m_take(std::move(take))
{
    // The connection ends with the receiver, which owns this request.
    QObject::connect(&HistoryCache::of(app), &HistoryCache::loaded, receiver, [this] { deliver(); });
}

void HistoryRequest::ask(bool fresh)
{
    m_waiting = true;
    HistoryCache &index = HistoryCache::of(m_app);
    if (fresh)
        index.refresh();
    else if (index.request())
        QMetaObject::invokeMethod(
            m_receiver, [this] { deliver(); }, Qt::QueuedConnection);
}

void HistoryRequest::deliver()
{
    if (!m_waiting)
        return;
    // Cleared before the call, so a handler that asks again keeps its new wait.
    m_waiting = false;
    m_take(HistoryCache::of(m_app).entries());
}

} // namespace lark
