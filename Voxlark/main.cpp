// 禾声: creates the application, its services and the main window.
#include "llm/LocalLLMServer.h"
#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "state/AppServices.h"
#include "storage/ConfigStore.h"
#include "update/Updater.h"
#include "widgets/Icons.h"
#include "widgets/Motion.h"
#include "widgets/QtTranslation.h"
#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The icon lives in the interface library's resources.
    Q_INIT_RESOURCE(app);
    QApplication::setOrganizationName(QStringLiteral("Voxlark"));
    QApplication::setApplicationName(QStringLiteral("voxlark"));
    QApplication::setApplicationDisplayName(QStringLiteral("禾声"));
    QApplication::setApplicationVersion(QStringLiteral(VOXLARK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("voxlark"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("voxlark"), QIcon(QStringLiteral(":/voxlark/voxlark.svg"))));
    // Qt's own dialogs and menus in the language of the rest of the window.
    lark::QtTranslation::install();

    // First, so that a signal from now on ends the program through its event
    // loop (and so stops a local llama-server), however early it comes.
    // Once the start is under way, a signal ends the application through it,
    // so that a move of the data is stopped between two entries.
    QPointer<lark::Startup> quitThrough;
    lark::installQuitSignals(&application, [&quitThrough] {
        if (quitThrough)
            quitThrough->requestQuit(true);
        else
            QCoreApplication::quit();
    });
    lark::stopLocalServerOnQuit();

    lark::AppServices services = lark::AppServices::system([] { return std::make_shared<lark::Updater>(); });
    const QString configDirectory =
        services.configDirectory.isEmpty() ? lark::ConfigStore::defaultDirectory() : services.configDirectory;
    lark::SingleInstance instance(configDirectory);
    if (!instance.acquire())
        return instance.raiseRunning() ? 0 : 1;

    // A run that ended without cleaning up (a crash, a power cut) may have
    // left its local server's key and process-id files behind.
    lark::LocalLLMServer::shared().killStale();

    lark::Theme::applyApplicationFont();
    lark::Icons::install();
    lark::WheelGuard::install();
    // Read once, before anything can move.
    (void)lark::Motion::reduced();

    // A move of the data the last run left unfinished is finished first,
    // behind a window that shows its progress; then the main window.
    lark::Startup startup(std::move(services));
    QObject::connect(&instance, &lark::SingleInstance::raiseRequested, &startup, &lark::Startup::bringToFront);
    QObject::connect(&startup, &lark::Startup::ended, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    quitThrough = &startup;
    startup.begin();
    const int code = application.exec();
    // However the loop ended, a move still under way stops after the entry
    // in hand (its plan stays for the next start) and is waited for while
    // this process still holds the single-instance lock, which it gives up
    // only as it exits.
    startup.stopAndWait();
    return code;
}
