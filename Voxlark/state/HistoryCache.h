#pragma once
// The current user's whole history read once and shared by every page that
// needs all of it: the history list, the bank picker's practice statistics
// and the read marks of the read-aloud chooser. Nothing is read until a page
// asks (the main window asks once it is shown, ahead of the pages); the
// records are read on a thread of their own (never the GUI thread, never
// Qt's global pool, which the painter needs) and kept until the records
// change (the history revision moves) or the user's folder does. A page that
// asks while a read is under way waits for that same read.
#include "config/RecordEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QThreadPool;

namespace lark {

class AppState;

class HistoryCache : public QObject {
    Q_OBJECT
public:
    // The one index of the application state, made on first use and owned
    // by it.
    static HistoryCache &of(AppState &app);

    explicit HistoryCache(AppState &app, QObject *parent = nullptr);
    ~HistoryCache() override;

    // True when the records of the current user and revision are at hand
    // (entries() holds them); otherwise starts reading them, unless a read
    // of them is under way, and loaded() follows.
    bool request();
    // Reads the records again whatever is at hand (a page that reloads on
    // purpose); joins a read that has not started yet. loaded() follows.
    void refresh();

    // The records of the last read, newest first (equal dates keep the
    // store's order); empty before the first one.
    const QList<RecordEntry> &entries() const { return m_entries; }
    // Whether entries() belongs to the current user and revision.
    bool isCurrent() const;
    bool isLoading() const { return m_running || m_queued; }
    // Reads started so far.
    int readsStarted() const { return m_readsStarted; }

    // Every readable record of the user folder, newest first; what a read
    // does, for callers that need it synchronously.
    static QList<RecordEntry> readAll(const QString &userFolder, const QDateTime &now);

signals:
    // A read's records are at hand and current.
    void loaded();

private:
    struct Key {
        QString folder;
        qint64 revision = -1;
        bool operator==(const Key &) const = default;
    };
    Key currentKey() const;
    void start();
    void finished(const Key &key, QList<RecordEntry> entries);

    AppState &m_app;
    std::unique_ptr<QThreadPool> m_pool;
    QList<RecordEntry> m_entries;
    Key m_key;
    Key m_runningKey;
    // A read is running; another one is wanted after it (its result is
    // then dropped).
    bool m_running = false;
    bool m_queued = false;
    int m_readsStarted = 0;
};

} // namespace lark
