#pragma once
// One page's ask for the shared history read (HistoryCache): ask() requests
// the records, or a fresh read of them, and `take` gets them from the event
// loop once they are at hand. Records already at hand come the same way, a
// turn of the event loop later, so a page sees one order of events whether
// another page read them first or not. Asking again while waiting still
// delivers once; records that land when nothing is waiting go nowhere.
#include "config/RecordEntry.h"

#include <QList>
#include <functional>

class QObject;

namespace lark {

class AppState;

class HistoryRequest {
public:
    using Take = std::function<void(const QList<RecordEntry> &)>;

    // `take` runs on `receiver`'s thread and never after `receiver` is gone;
    // the request belongs to the receiver (a member of it).
    HistoryRequest(AppState &app, QObject *receiver, Take take);
    HistoryRequest(const HistoryRequest &) = delete;
    HistoryRequest &operator=(const HistoryRequest &) = delete;

    // The records of the current user and revision; `fresh` reads them
    // again even when they are at hand (a page that reloads on purpose).
    void ask(bool fresh = false);
    // Asked, and the records not handed over yet.
    bool isWaiting() const { return m_waiting; }

private:
    void deliver();

    AppState &m_app;
    QObject *m_receiver;
    Take m_take;
    bool m_waiting = false;
};

} // namespace lark
