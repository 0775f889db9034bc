// A start that finds a move of the data root the last run left unfinished:
// a window with the move's progress comes first, the move runs off the GUI
// thread, and the main window follows on the moved data; quitting from the
// progress window waits for the move or stops it, as quitting from the main
// window does while data moves.
#include "shell/Startup.h"
#include "shell/MainWindow.h"
#include "shell/MoveRecoveryWindow.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "storage/StorageMove.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/ui/WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

using namespace lark;
using namespace lark::test;

namespace {

class StartupTest : public ::testing::Test {
protected:
    WindowFixture fx;
    FakePresenter presenter;
    QString newRoot;
    QStringList records; // relative to the data root
    QSemaphore gate;
    std::atomic<int> handled = 0;
    // The move holds before this entry until the test opens the gate.
    std::atomic<int> holdAt = 3;

    void SetUp() override
    {
        newRoot = fx.root() + QStringLiteral("/elsewhere/data");
        // What a run killed in the middle of a move leaves: the configuration
        // names the old root, a third of the records are in the new one, and
        // the plan is on disk.
        fx.writeConfig(fx.configFor(WindowFixture::Start::oneUser));
        const QString user = QStringLiteral("users/") + WindowFixture::userName;
        const HistoryStore store(fx.userDirectory());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 30; ++i) {
            RecordEntry entry = store.create(ModuleKind::readAloud, now.addSecs(-3600LL * 5 * i));
            entry.meta.totalScore = 60 + i;
            store.save(entry.meta, entry.directory);
            const QString relative = QDir(fx.storageDirectory()).relativeFilePath(entry.directory);
            records.append(relative);
            if (i % 3 == 0) {
                QDir().mkpath(QFileInfo(newRoot + QLatin1Char('/') + relative).path());
                ASSERT_TRUE(QDir().rename(entry.directory, newRoot + QLatin1Char('/') + relative));
            }
        }
        // A package travels with its bank.
        QDir().mkpath(fx.userDirectory() + QStringLiteral("/packages"));
        QFile package(fx.userDirectory() + QStringLiteral("/packages/P.json"));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write("{}");
        records.append(user + QStringLiteral("/packages/P.json"));
        StorageMoveJournal(fx.configDirectory()).begin({fx.storageDirectory(), newRoot, newRoot});
    }

    // A start whose move waits at the gate before entry `holdAt`.
    std::unique_ptr<Startup> makeStartup()
    {
        auto startup = std::make_unique<Startup>(fx.services());
        const QString configDirectory = fx.configDirectory();
        const QString defaultStorage = fx.storageDirectory();
        startup->setRecover([this, configDirectory, defaultStorage](const StorageMigrator::Control &control) {
            StorageMigrator::Control gated = control;
            gated.progress = [this, forward = control.progress](int done, int total) {
                handled = done;
                if (forward)
                    forward(done, total);
                if (done == holdAt)
                    gate.acquire();
            };
            return StorageMoveRecovery::run(configDirectory, defaultStorage, gated);
        });
        startup->setMakeWindow([this](AppState &app) { return std::make_unique<MainWindow>(app, presenter); });
        return startup;
    }

    static QProgressBar *bar(Startup &startup) { return startup.progressWindow()->progressBar(); }
    static QString quitText(Startup &startup)
    {
        QLabel *label = startup.progressWindow()->quitLabel();
        return label->isVisible() ? label->text() : QString();
    }

    void expectEverythingIn(const QString &root)
    {
        for (const QString &record : std::as_const(records)) {
            EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + record)) << qPrintable(record);
            EXPECT_FALSE(QFileInfo::exists(fx.storageDirectory() + QLatin1Char('/') + record)) << qPrintable(record);
        }
    }

    void TearDown() override
    {
        // Whatever a test left held goes on, so that no worker waits for ever.
        gate.release(1000);
    }
};

TEST_F(StartupTest, TheProgressWindowComesBeforeTheMoveEndsAndTheMainWindowFollowsOnTheMovedData)
{
    auto startup = makeStartup();
    QSignalSpy shown(startup.get(), &Startup::mainWindowShown);
    startup->begin();

    // At once, while the move is still under way: the progress window, and
    // nothing that reads the stores.
    ASSERT_NE(startup->progressWindow(), nullptr);
    EXPECT_TRUE(startup->progressWindow()->isVisible());
    EXPECT_EQ(startup->progressWindow()->windowTitle(), QStringLiteral("禾声"));
    EXPECT_TRUE(startup->isRecovering());
    EXPECT_EQ(startup->app(), nullptr);
    EXPECT_EQ(startup->window(), nullptr);
    auto *text = startup->progressWindow()->findChild<QLabel *>(QStringLiteral("moveRecoveryText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(newRoot)) << qPrintable(text->text());

    // The move advances, and the window shows how far.
    const int total = 20 + 1; // the records left in the old root, and the package
    ASSERT_EVENTUALLY(bar(*startup)->value() == holdAt && bar(*startup)->maximum() == total);
    EXPECT_EQ(startup->progressWindow()->countLabel()->text(),
              QStringLiteral("正在迁移… %1 / %2").arg(holdAt.load()).arg(total));
    EXPECT_EQ(startup->app(), nullptr);
    EXPECT_EQ(shown.count(), 0);

    gate.release();
    ASSERT_EVENTUALLY(shown.count() == 1);
    ASSERT_NE(startup->window(), nullptr);
    EXPECT_TRUE(startup->window()->isVisible());
    EXPECT_EQ(startup->progressWindow(), nullptr);
    EXPECT_EQ(handled.load(), total);

    // Every record and the package in the new root, which the state uses,
    // and the learner is told once.
    expectEverythingIn(newRoot);
    EXPECT_FALSE(StorageMoveJournal(fx.configDirectory()).exists());
    AppState &app = *startup->app();
    EXPECT_EQ(QDir::cleanPath(app.storageDirectory()), QDir::cleanPath(newRoot));
    const HistoryStore store(app.userURL());
    int listed = 0;
    for (const auto &day : store.records(QDateTime::fromSecsSinceEpoch(0), QDateTime::currentDateTimeUtc().addDays(1)))
        listed += int(day.size());
    EXPECT_EQ(listed, 30);
    int completedNotices = 0;
    for (const AppState::Notice &notice : app.notices())
        completedNotices += notice.title == StorageMoveRecovery::completedTitle ? 1 : 0;
    for (const PresenterQuestion &question : std::as_const(presenter.questions))
        completedNotices += question.message == StorageMoveRecovery::completedTitle ? 1 : 0;
    EXPECT_EQ(completedNotices, 1);
}

TEST_F(StartupTest, QuittingOnceWaitsForTheMoveThenEndsWithoutTheMainWindow)
{
    auto startup = makeStartup();
    QSignalSpy ended(startup.get(), &Startup::ended);
    startup->begin();
    ASSERT_EVENTUALLY(handled.load() == holdAt);

    // Closing the window asks to quit; it stays, and says what happens.
    EXPECT_FALSE(startup->progressWindow()->close());
    EXPECT_TRUE(startup->progressWindow()->isVisible());
    EXPECT_TRUE(quitText(*startup).contains(QStringLiteral("完成后自动退出"))) << qPrintable(quitText(*startup));
    EXPECT_EQ(ended.count(), 0);

    gate.release();
    ASSERT_EVENTUALLY(ended.count() == 1);
    EXPECT_EQ(startup->window(), nullptr);
    EXPECT_EQ(startup->app(), nullptr);
    // No window is left to refuse the application's quit.
    EXPECT_EQ(startup->progressWindow(), nullptr);
    // The move was finished and stored before the end.
    EXPECT_FALSE(StorageMoveJournal(fx.configDirectory()).exists());
    expectEverythingIn(newRoot);
}

TEST_F(StartupTest, QuittingTwiceOrBySignalStopsTheMoveAndTheNextStartFinishesIt)
{
    struct Case {
        const char *what;
        std::function<void(Startup &)> quit;
    };
    const Case cases[] = {
        {"Ctrl+Q twice",
         [](Startup &s) {
             auto *quit = s.progressWindow()->findChild<QAction *>(QStringLiteral("quitAction"));
             ASSERT_NE(quit, nullptr);
             EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
             quit->trigger();
             EXPECT_TRUE(quitText(s).contains(QStringLiteral("再退出一次会中止迁移"))) << qPrintable(quitText(s));
             quit->trigger();
         }},
        {"a signal from the session", [](Startup &s) { s.requestQuit(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!StorageMoveJournal(fx.configDirectory()).exists())
            StorageMoveJournal(fx.configDirectory()).begin({fx.storageDirectory(), newRoot, newRoot});
        handled = 0;
        auto startup = makeStartup();
        QSignalSpy ended(startup.get(), &Startup::ended);
        startup->begin();
        ASSERT_EVENTUALLY(handled.load() == holdAt);
        c.quit(*startup);
        EXPECT_TRUE(quitText(*startup).contains(QStringLiteral("正在中止迁移"))) << qPrintable(quitText(*startup));

        gate.release();
        ASSERT_EVENTUALLY(ended.count() == 1);
        EXPECT_EQ(startup->window(), nullptr);
        EXPECT_EQ(startup->progressWindow(), nullptr);
        // Stopped after the entry in hand: the plan stays, nothing is lost.
        EXPECT_EQ(handled.load(), holdAt.load());
        EXPECT_TRUE(StorageMoveJournal(fx.configDirectory()).exists());
        for (const QString &record : std::as_const(records))
            EXPECT_NE(QFileInfo::exists(newRoot + QLatin1Char('/') + record),
                      QFileInfo::exists(fx.storageDirectory() + QLatin1Char('/') + record))
                << qPrintable(record);
        startup.reset();
    }

    // The next start finishes it.
    holdAt = -1;
    auto again = makeStartup();
    QSignalSpy shown(again.get(), &Startup::mainWindowShown);
    again->begin();
    ASSERT_EVENTUALLY(shown.count() == 1);
    expectEverythingIn(newRoot);
    EXPECT_FALSE(StorageMoveJournal(fx.configDirectory()).exists());
}

TEST_F(StartupTest, WithoutAnUnfinishedMoveTheMainWindowComesAtOnce)
{
    StorageMoveJournal(fx.configDirectory()).finish();
    auto startup = makeStartup();
    QSignalSpy shown(startup.get(), &Startup::mainWindowShown);
    startup->begin();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(startup->progressWindow(), nullptr);
    ASSERT_NE(startup->window(), nullptr);
    EXPECT_TRUE(startup->window()->isVisible());
    EXPECT_EQ(QDir::cleanPath(startup->app()->storageDirectory()), QDir::cleanPath(fx.storageDirectory()));
}

} // namespace
