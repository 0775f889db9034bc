#pragma once
// Downloads from the online bank index, run by an object that outlives the
// online bank page: the imports finish and the download map is updated even
// when the page was left meanwhile. A live page hears the summary through
// `finished`, connected with itself as the context.
#include "content/BankStore.h"
#include "content/OnlineBank.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

namespace lark {

class AppState;

// Which index entry became which bank or package: the JSON text of the
// user-defaults entry "onlineBank.downloaded", shared by all users.
class DownloadMap {
public:
    static inline const QString settingsKey = QStringLiteral("onlineBank.downloaded");

    explicit DownloadMap(QString settingsPath);
    // Text that is not a JSON object of strings reads as an empty map.
    static QHash<QString, QString> decode(const QString &json);
    QHash<QString, QString> read() const;
    // Adds or replaces one entry; a damaged stored text is replaced.
    void remember(const IndexEntry &entry, const QString &id) const;

private:
    QString m_path;
};

// Whether the user has the entry: by the remembered id when the map has one
// (names are then not consulted), else by a bank or package of its title.
bool isDownloaded(const IndexEntry &entry, const QHash<QString, QString> &map, const QSet<QString> &existingIDs,
                  const QSet<QString> &existingNames);

struct DownloadSummary {
    int imported = 0;
    int present = 0;
    QStringList notices;
    QStringList failures;
    // Whether the selection is emptied (something imported or found).
    bool clearsSelection() const { return imported > 0 || present > 0; }
    std::optional<QString> notice() const;
    std::optional<QString> message() const;
};

// Turns the per-entry results into the summary lines and remembers each new
// or already present bank in the map. A duplicate is matched to a stored bank
// or package by the name the error carries.
DownloadSummary summarizeDownload(const QList<EntryImport> &results, const BankStore &store, const DownloadMap &map);

class OnlineBankDownloader : public QObject {
    Q_OBJECT
public:
    // The application's one downloader (a child of the application state).
    static OnlineBankDownloader &of(AppState &app);

    explicit OnlineBankDownloader(AppState &app);
    bool isDownloading() const { return m_running > 0; }
    QNetworkAccessManager *network() const { return m_network; }

    // Imports the entries into the user folder of this moment.
    void start(QList<IndexEntry> entries);

signals:
    void finished(const lark::DownloadSummary &summary);
    void downloadingChanged(bool downloading);

private:
    QCoro::Task<void> run(QList<IndexEntry> entries, QString userFolder);

    AppState &m_app;
    QNetworkAccessManager *m_network;
    int m_running = 0;
};

} // namespace lark
