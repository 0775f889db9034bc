// Shots of the settings window on each of its pages, on private folders: the
// general page (also with a custom folder, a fractional font size and a busy
// session that locks the data folder), online content, news feeds with a few
// rows and without any, and the report prompts.
#include "Shots.h"

#include "config/LLMProfile.h"
#include "config/NewsFeed.h"
#include "settings/SettingsView.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "support/ui/WindowFixture.h"
#include "widgets/WindowPresenter.h"

#include <QApplication>
#include <QTimer>

using namespace lark;

namespace {

// The shot's window asks nothing; dialogs would open on no window.
lark::Presenter &shotPresenter()
{
    static lark::WindowPresenter presenter(nullptr);
    return presenter;
}

QWidget *settings(const QString &tag, const std::function<void(AppConfig &)> &edit = {}, bool busy = false,
                  const std::function<void(AppState &)> &after = {})
{
    auto *fixture = new test::WindowFixture;
    AppConfig config = fixture->configFor(test::WindowFixture::Start::oneUser);
    config.storageDirectory.reset();
    config.newsFeeds = {NewsFeed(QStringLiteral("新华网"), QStringLiteral("https://www.xinhuanet.com/rss/world.xml")),
                        NewsFeed(QStringLiteral("人民网"), QStringLiteral("http://www.people.com.cn/rss/politics.xml")),
                        NewsFeed(QString(), QStringLiteral("https://feeds.example.org/zh/atom"))};
    config.llmProfiles = {
        LLMProfile(QStringLiteral("local"), QStringLiteral("本地模型"), QStringLiteral("http://127.0.0.1:8080/v1"),
                   QString(), QStringLiteral("qwen2.5-7b")),
        LLMProfile(QStringLiteral("cloud"), QStringLiteral("云端"), QStringLiteral("https://api.example.com/v1"),
                   QString(), QStringLiteral("deepseek-chat"))};
    if (edit)
        edit(config);
    AppState &app = fixture->makeApp(config);
    if (busy)
        app.setIsBusy([] { return true; });
    app.prefs().setSettingsTab(tag);
    auto *view = new SettingsView(app, shotPresenter());
    if (after)
        after(app);
    QObject::connect(view, &QObject::destroyed, qApp,
                     [fixture] { QTimer::singleShot(0, qApp, [fixture] { delete fixture; }); });
    return view;
}

} // namespace

VOXLARK_SHOT("settings-general", QSize(640, 1360))
{
    return settings(QStringLiteral("general"));
}

VOXLARK_SHOT("settings-general-custom-busy", QSize(640, 520))
{
    return settings(
        QStringLiteral("general"),
        [](AppConfig &c) {
            c.storageDirectory = QStringLiteral("/srv/lernen/a/very/long/folder/name/for/the/practice/records/voxlark");
            c.fontSize = 20.7;
        },
        true);
}

VOXLARK_SHOT("settings-general-moving", QSize(640, 520))
{
    // The data moves: the storage row is locked and the bar counts entries.
    return settings(QStringLiteral("general"), {}, false, [](AppState &app) {
        AppActivity::of(app).setStorageStage(AppActivity::StorageStage::moving);
        AppActivity::of(app).setMoveProgress({4210, 10000});
    });
}

VOXLARK_SHOT("settings-online", QSize(640, 520))
{
    return settings(QStringLiteral("online"), [](AppConfig &c) { c.topicIndexURL.clear(); });
}

VOXLARK_SHOT("settings-news", QSize(640, 520))
{
    return settings(QStringLiteral("news"));
}

VOXLARK_SHOT("settings-news-empty", QSize(640, 520))
{
    return settings(QStringLiteral("news"), [](AppConfig &c) { c.newsFeeds.clear(); });
}

VOXLARK_SHOT("settings-report", QSize(640, 1000))
{
    return settings(QStringLiteral("report"), [](AppConfig &c) { c.report.llmProfileID = QStringLiteral("cloud"); });
}

// The whole models page as the settings window shows it: both halves, in
// their first state (installed and downloadable lists closed).
VOXLARK_SHOT("settings-models-window", QSize(640, 1500))
{
    return settings(QStringLiteral("models"));
}

VOXLARK_SHOT("settings-read-aloud-window", QSize(640, 520))
{
    return settings(QStringLiteral("readAloud"));
}
