#pragma once
// An application state on private folders, with a presenter that answers
// from queues instead of showing dialogs (given to the pages, as the settings
// window gives its own), and a count of configuration saves.
#include "state/AppState.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/ui/WindowFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace lark::test {

class SettingsTest : public ::testing::Test {
protected:
    WindowFixture fx;
    FakePresenter presenter;
    int configChanges = 0;

    AppState &start()
    {
        // The default data root of these services is the fixture's own, so
        // the pages start on the default folder.
        AppConfig config = fx.configFor(WindowFixture::Start::oneUser);
        config.storageDirectory.reset();
        AppState &app = fx.makeApp(config);
        observe(&app, &app, [this](AppState::Field field) {
            if (field == AppState::Field::Config)
                ++configChanges;
        });
        return app;
    }
    AppState &app() { return *fx.app; }

    // Lets replaced widgets go and the layout follow what the test just did.
    // It waits for nothing: work that ends later (a download, a scan, a
    // server's answer) is waited for with waitUntil / ASSERT_EVENTUALLY.
    static void settle() { deliverPostedEvents(); }
    ~SettingsTest() override { settle(); }
};

} // namespace lark::test
