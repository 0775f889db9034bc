#pragma once
// Brings speech models and single model files onto the disk: release
// archives (unpacked, with the voice-activity model for offline kinds), sets
// of hub files collected in a hidden staging folder, and single files. Every
// transfer is retried on transient failures and resumed from its partial
// bytes; one downloader runs one download at a time.
#include "models/CatalogModel.h"
#include "util/LarkError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;

namespace lark {

class ModelDownloader : public QObject {
    Q_OBJECT
public:
    using RetryHandler = std::function<void(int retry, const LarkError &error)>;
    using ProgressHandler = std::function<void(double fraction)>;

    explicit ModelDownloader(QNetworkAccessManager *nam = nullptr, QObject *parent = nullptr);
    ~ModelDownloader() override;

    // Downloads a catalogue entry into the models folder; gives the model folder.
    QCoro::Task<QString> download(CatalogModel model, QString modelsDir, QString mirrorPrefix, QString hfEndpoint,
                                  RetryHandler onRetry, ProgressHandler progress);
    // Downloads one file; an expected size above 0 is checked before the
    // destination is replaced (atomically, never deleted first).
    QCoro::Task<void> downloadFile(QUrl from, QString to, qint64 expectedSize, RetryHandler onRetry,
                                   ProgressHandler progress);
    // Cancels the download in flight (also its back-off wait); any thread.
    void cancel();

    // The address a release file is fetched from, through an optional
    // download-proxy prefix (blank or unusable prefixes mean none).
    static QUrl mirrored(const QUrl &url, const QString &mirrorPrefix);

    // Seams for tests: how long a back-off of n seconds really waits, the
    // inactivity limit of one transfer, and the environment for HF_ENDPOINT.
    void setRetryWait(std::function<int(double seconds)> millisecondsFor) { m_waitFor = std::move(millisecondsFor); }
    void setInactivityTimeout(int milliseconds) { m_inactivityMs = milliseconds; }
    void setEnvironment(const QProcessEnvironment &env) { m_environment = env; }

Q_SIGNALS:
    // Ends a back-off wait early (timer or cancel).
    void waitEnded();

private:
    struct Transfer;

    QCoro::Task<QString> downloadArchive(CatalogModel model, QString modelsDir, QString mirrorPrefix,
                                         ProgressHandler progress);
    QCoro::Task<QString> downloadFiles(CatalogModel model, QString modelsDir, QString hfEndpoint,
                                       ProgressHandler progress);
    // One transfer with retries; gives the fetched file, a hidden file in `landing`.
    QCoro::Task<QString> fetch(QUrl url, QString name, QString landing, ProgressHandler progress);
    QCoro::Task<void> fetchOnce(QUrl url, Transfer *transfer, ProgressHandler progress);
    QCoro::Task<void> backOff(int retry);

    void begin(RetryHandler onRetry);
    void finish();
    bool isCancelled();

    QNetworkAccessManager *m_nam;
    std::mutex m_lock;
    QPointer<QNetworkReply> m_task; // guarded by m_lock
    bool m_cancelled = false;       // guarded by m_lock
    RetryHandler m_onRetry;
    QTimer m_waitTimer;
    std::function<int(double)> m_waitFor;
    int m_inactivityMs = 60000;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

} // namespace lark
