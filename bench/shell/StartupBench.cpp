// Start-up of the main window with a long history: the application state
// (configuration, model scan, migrations) and the main window built and shown
// until the main view is on screen, with 10,000 attempts in the user's
// history. The history is made once; every iteration starts afresh on it.
#include "shell/MainView.h"
#include "shell/MainWindow.h"
#include "shell/RootView.h"
#include "shell/SessionHost.h"
#include "support/ui/WidgetTestSupport.h"
#include "support/ui/WindowFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

using namespace lark;

namespace {

test::WindowFixture &fixture()
{
    static test::WindowFixture *f = [] {
        auto *made = new test::WindowFixture;
        made->addRecords(10'000);
        return made;
    }();
    return *f;
}

void BM_StartToMainViewShown(benchmark::State &state)
{
    test::WindowFixture &f = fixture();
    const AppConfig config = f.configFor(test::WindowFixture::Start::oneUser);
    for (auto _ : state) {
        f.makeApp(config);
        auto window = std::make_unique<MainWindow>(*f.app);
        window->show();
        QCoreApplication::processEvents();
        MainView *view = window->rootView()->host() ? window->rootView()->host()->mainView() : nullptr;
        if (!view || !view->isVisible())
            state.SkipWithError("the main view did not show");
        benchmark::DoNotOptimize(view);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMainViewShown)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// Fills a home folder with what a real start-up reads: a configuration with
// setup done and one user, and 10,000 attempts in that user's history, so
// that build/bin/voxlark can be timed and measured on it.
int makeHome(const QString &home)
{
    const QString configDirectory = home + QStringLiteral("/.local/share/Voxlark");
    const QString storage = home + QStringLiteral("/Documents/voxlark");
    AppConfig config;
    config.setupCompleted = true;
    config.users = {test::SessionEnvironment::userName};
    config.currentUser = test::SessionEnvironment::userName;
    config.storageDirectory = storage;
    config.autoUpdate = false;
    ConfigStore(configDirectory, std::make_shared<test::FakeAPIKeyStore>(), storage).save(config);
    const HistoryStore store(storage + QStringLiteral("/users/") + test::SessionEnvironment::userName);
    const ModuleKind modules[] = {ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary};
    const QDateTime until = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 10'000; ++i) {
        RecordEntry entry = store.create(modules[i % 3], until.addSecs(-3600LL * 7 * i));
        entry.meta.durationSeconds = 60 + i % 90;
        entry.meta.totalScore = 55 + (i * 37) % 45;
        store.save(entry.meta, entry.directory);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--make-home") == 0) {
        QCoreApplication core(argc, argv);
        return makeHome(QString::fromLocal8Bit(argv[2]));
    }
    qputenv("QT_SCALE_FACTOR", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::applyFixedLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
