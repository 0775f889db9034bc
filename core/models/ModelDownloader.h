#pragma once
// Brings speech models and single model files onto the disk: release
// archives (unpacked, with the voice-activity model for offline kinds), sets
// of hub files collected in a hidden staging folder, and single files. Every
// transfer is retried on transient failures and resumed from its partial
// bytes; one downloader runs one download at a time.
//
// Bytes in transit live in a hidden folder ".downloads" in the destination's
// folder (the same file system, so the final move is one rename), where no
// scan of installed models looks; what an interrupted run left there is
// removed before the same file is fetched again.
#include "models/CatalogModel.h"
#include "util/CancelToken.h"
#include "util/LarkError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QUrl>
#include <functional>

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

    // The hidden folder in `dir` where transfers land until they are complete.
    static QString downloadsFolder(const QString &dir);

private:
    struct Transfer;
    struct Attempt;
    enum class Outcome { complete, restartFromZero };

    QCoro::Task<QString> downloadArchive(CatalogModel model, QString modelsDir, QString mirrorPrefix,
                                         ProgressHandler progress);
    QCoro::Task<QString> downloadFiles(CatalogModel model, QString modelsDir, QString hfEndpoint,
                                       ProgressHandler progress);
    // One transfer with retries; gives the fetched file, in the hidden folder
    // `landing` (a downloads folder).
    QCoro::Task<QString> fetch(QUrl url, QString name, QString landing, ProgressHandler progress);
    // One attempt: the request, its body streamed to the partial file, and
    // what the outcome means for the next attempt.
    QCoro::Task<void> fetchOnce(QUrl url, Transfer *transfer, ProgressHandler progress);
    // The response's headers (again when Qt replaces a response by itself):
    // where in the partial file its body goes, and what it says about resuming.
    static void readHeaders(QNetworkReply *reply, const Transfer &transfer, Attempt &attempt);
    // Writes the body as it arrives until the reply ends; the inactivity limit
    // and the cancel token abort it.
    QCoro::Task<void> streamBody(QNetworkReply *reply, Attempt *attempt, ProgressHandler progress);
    static void writeAvailable(QNetworkReply *reply, Attempt &attempt, const ProgressHandler &progress);
    // Throws the failure that ended the attempt (and keeps or drops the partial
    // bytes for the next one), or tells whether the transfer is complete.
    static Outcome classifyOutcome(QNetworkReply *reply, Transfer &transfer, Attempt &attempt);
    QCoro::Task<void> backOff(int retry, Transfer *transfer);

    void begin(RetryHandler onRetry);
    bool isCancelled() const;

    QNetworkAccessManager *m_nam;
    // The current download's token; a new one for every download, so a cancel
    // that came before it has no effect on it.
    QPointer<CancelToken> m_cancel;
    RetryHandler m_onRetry;
    std::function<int(double)> m_waitFor;
    int m_inactivityMs = 60000;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

} // namespace lark
