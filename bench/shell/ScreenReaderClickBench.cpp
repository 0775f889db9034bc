// A click on a text of a bank of 100,000 texts in "题库管理" while a screen
// reader follows the window through the accessibility bridge (at-spi). Each
// iteration clicks the next text in view and runs until the window has
// painted what the click brought and a client walking the accessibility tree
// of the window, as a screen reader does (tests/e2e/atspi_find.py), has read
// all of it. "clickMs" is the longest click until painted alone, "rows" the
// children the text list shows the bridge.
//
// It needs an X server and a session bus that can start the accessibility
// bus:
//   dbus-run-session -- scripts/with-x-server build/bench/bench_ScreenReaderClickBench
#include "banks/BankView.h"
#include "content/BankStore.h"
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "support/LargeBank.h"
#include "support/ui/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace lark;

namespace {

const QString kAppName = QStringLiteral("voxlark-screen-reader-bench");

struct Window {
    test::WindowFixture fixture;
    std::unique_ptr<MainWindow> window;
    BankView *banks = nullptr;
    QListView *list = nullptr;
    QString why;

    Window()
    {
        fixture.makeApp();
        BankStore(fixture.app->userURL())
            .save(bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1));
        window = std::make_unique<MainWindow>(*fixture.app);
        window->resize(1200, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            why = QStringLiteral("the window was not shown");
            return;
        }
        // The library, and then a bank this large, are read on a worker.
        const auto until = [](const auto &done) {
            QElapsedTimer waited;
            waited.start();
            while (!done() && waited.elapsed() < 120'000)
                QTest::qWait(20);
            return done();
        };
        // Straight to the page: with no window manager the window need not
        // be active, and a shortcut of the window would then go nowhere.
        fixture.app->setSelection(SidebarItem::bank());
        until([&] {
            SessionHost *host = window->stageView()->host();
            banks = host && host->pagesView() ? qobject_cast<BankView *>(host->pagesView()->page()) : nullptr;
            return banks != nullptr;
        });
        if (!banks || !until([&] { return banks->library().collection(QStringLiteral("big")) != nullptr; })) {
            why = QStringLiteral("the bank page did not list the bank");
            return;
        }
        banks->open(*banks->library().collection(QStringLiteral("big")));
        if (!until([&] { return banks->opened() != nullptr; })) {
            why = QStringLiteral("the bank did not open");
            return;
        }
        QCoreApplication::processEvents();
        list = banks->findChild<QListView *>(QStringLiteral("itemList"));
        if (!list)
            why = QStringLiteral("the bank did not open");
    }

    // The client reads the window's whole tree; false when it failed.
    bool walk()
    {
        QProcess client;
        client.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VOXLARK_SOURCE_DIR "/tests/e2e/atspi_find.py"), kAppName, QStringLiteral("dump")});
        // The client's questions are answered on this thread, so it turns the
        // event loop while it waits: asleep between them (its end is an event
        // too), or this process would take the CPU the client needs.
        while (client.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0
            && client.readAllStandardOutput().contains("list item");
    }
};

void BM_ClickWithScreenReader(benchmark::State &state)
{
    // The bridge turns itself on once it has reached the accessibility bus.
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::platformName() == QLatin1String("xcb") && !QAccessible::isActive()
           && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QAccessible::isActive()) {
        state.SkipWithError("needs X and the accessibility bridge: dbus-run-session -- scripts/with-x-server ...");
        return;
    }
    static Window *w = new Window;
    if (!w->why.isEmpty()) {
        state.SkipWithError(w->why.toStdString().c_str());
        return;
    }
    if (!w->walk()) {
        state.SkipWithError("the accessibility client could not read the window");
        return;
    }
    double slowestClick = 0;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 10;
        const QRect r = w->list->visualRect(w->list->model()->index(row, 0));
        QElapsedTimer click;
        click.start();
        QTest::mouseClick(w->list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
        w->window->repaint();
        slowestClick = std::max(slowestClick, click.nsecsElapsed() / 1e6);
        if (!w->walk()) {
            state.SkipWithError("the accessibility client could not read the window");
            return;
        }
    }
    if (w->banks->selectedItemIDs().size() != 1)
        state.SkipWithError("the click did not select the text");
    state.counters["clickMs"] = slowestClick;
    state.counters["rows"] = QAccessible::queryAccessibleInterface(w->list)->childCount();
}
BENCHMARK(BM_ClickWithScreenReader)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // On a fresh session bus the accessibility bus can be started but is not
    // running, and Qt's bridge only connects to one that runs (or appears
    // later): until a client asks for it, the bridge stays off. Asked here,
    // before the application (and its bridge) is made.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        (void)std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                          "org.a11y.Bus.GetAddress >/dev/null 2>&1");
    // Without an X server it starts offscreen and says what it needs.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(kAppName);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
