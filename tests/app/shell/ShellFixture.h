#pragma once
// A main window on private folders for the shell tests, with a presenter
// that records questions instead of showing dialogs.
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/ui/WindowFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace lark::test {

class ShellTest : public ::testing::Test {
protected:
    WindowFixture fx;
    FakePresenter presenter;
    std::unique_ptr<MainWindow> window;

    AppState &start(WindowFixture::Start stage = WindowFixture::Start::oneUser)
    {
        AppState &app = fx.makeApp(stage);
        window = std::make_unique<MainWindow>(app, presenter);
        window->show();
        return app;
    }
    AppState &app() { return *fx.app; }
    StageView &root() { return *window->stageView(); }
    SessionHost *host() { return root().host(); }
    PagesView *pagesView() { return host() ? host()->pagesView() : nullptr; }
    // Answers the oldest held question.
    void answer(int index)
    {
        ASSERT_FALSE(presenter.pending.empty());
        auto call = std::move(presenter.pending.front());
        presenter.pending.erase(presenter.pending.begin());
        call(index);
    }
    // Lets replaced widgets go and the layout follow what the test just did.
    // It waits for nothing: work that ends later (a session, a scan, a
    // child process) is waited for with waitUntil / ASSERT_EVENTUALLY.
    static void settle() { deliverPostedEvents(); }

    ~ShellTest() override
    {
        window.reset();
        settle();
    }
};

} // namespace lark::test
