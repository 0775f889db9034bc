#pragma once
// The self-updater: asks the update feed for a newer version (once per launch
// when automatic updates are on, or when the user asks), downloads the image
// into a private temporary folder, verifies its SHA-256 digest, offers it
// through the presenter and hands an accepted image to the installer, after
// which the application quits and is replaced.
#include "models/UpdateChecker.h"
#include "state/Observable.h"
#include "state/Presenter.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class Updater : public Observable {
    Q_OBJECT

public:
    enum class Field { Phase };

    struct Phase {
        enum class Kind { idle, checking, downloading, upToDate, failed };
        Kind kind = Kind::idle;
        QString message; // failed only: the error's description

        static Phase idle() { return {}; }
        static Phase checking() { return {Kind::checking, {}}; }
        static Phase downloading() { return {Kind::downloading, {}}; }
        static Phase upToDate() { return {Kind::upToDate, {}}; }
        static Phase failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const Phase &) const = default;
    };

    // Everything the updater reaches outside itself; the defaults are the
    // real ones.
    struct Environment {
        // The asset server root of the feed.
        QUrl feedBase = UpdateChecker::baseURL();
        // The running version; empty: currentVersion().
        QString currentVersion;
        // The running application's ".app" folder; none when it does not run
        // from one. Default: runningBundle().
        std::function<std::optional<QString>()> bundle;
        // Where the update folder is made; empty: the system's temporary folder.
        QString temporaryDirectory;
        // Prepares the new application from the verified image and starts the
        // replacement; throws on failure. Default: UpdateInstaller::install
        // for the running bundle and this process.
        std::function<void(const QString &image)> install;
        // Ends the application. Default: QCoreApplication::quit().
        std::function<void()> quit;
        // Shared network access; null: the updater makes its own.
        QNetworkAccessManager *network = nullptr;
    };

    explicit Updater(QObject *parent = nullptr);
    explicit Updater(Environment environment, QObject *parent = nullptr);
    ~Updater() override;

    const Phase &phase() const { return m_phase; }
    bool started() const { return m_started; }
    QString version() const; // the version this updater compares with

    // The version in the running bundle's "version" file, or "0.0.0".
    static QString currentVersion();
    // The ".app" folder that holds bin/ with this executable, if any.
    static std::optional<QString> runningBundle();
    // The folder a downloaded image lives in: "Voxlark-update-" + UUID.
    static inline const QString folderPrefix = QStringLiteral("Voxlark-update-");
    static inline const QString imageName = QStringLiteral("update.tar.gz");

    // Every check asks through the presenter of the window it belongs to,
    // given with the call: alerts and the offer go there while that window
    // lasts; once it is gone (or when none is given) alerts are dropped and
    // an offer is declined unseen.

    // Starts the launch check when `enabled` and no launch check ran in this
    // process yet; otherwise does nothing.
    void checkOnLaunch(bool enabled, Presenter *asker);
    // Starts a check the user asked for: every outcome, and the offer, is
    // shown through `asker`.
    void checkNow(Presenter *asker);

    // The whole flow; returns when it is over. Never throws. Ignored while
    // another run is under way (checking, downloading or offering).
    QCoro::Task<void> run(bool manual, Presenter *asker);

    // Downloads the image of the update into a new update folder and verifies
    // it; gives the image's path. Throws UpdateError, NetworkError or
    // FileError; a failure removes the update folder.
    static QCoro::Task<QString> download(AvailableUpdate update, QNetworkAccessManager *network,
                                         QString temporaryDirectory);
    // Lower-case hexadecimal SHA-256 of the file, read in a worker thread.
    static QCoro::Task<QString> sha256Hex(QString path);

    // The texts of the offer.
    static QString offerMessage(const AvailableUpdate &update);
    static QString offerInformativeText(const AvailableUpdate &update, const QString &current);

signals:
    // Only for tests and logging: a finished run, with whether it was manual.
    void runFinished(bool manual);

private:
    void setPhase(const Phase &phase);
    // The presenter a run asks through, while it lasts.
    static Presenter *presenterOf(const std::optional<PresenterRef> &asker);
    QCoro::Task<bool> ask(AvailableUpdate update, std::optional<QString> changelog, std::optional<PresenterRef> asker);
    void showAlert(bool manual, const QString &message, const QString &informative,
                   const std::optional<PresenterRef> &asker);
    void fail(bool manual, const QString &message, const std::optional<PresenterRef> &asker);
    QNetworkAccessManager *network();

    Environment m_env;
    Phase m_phase;
    bool m_started = false;
    bool m_running = false; // from the start of a run to its end, offer included
    QNetworkAccessManager *m_ownNetwork = nullptr;
};

} // namespace lark
