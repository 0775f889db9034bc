// Shots of the "LLM 档案" page on private folders: a cloud profile after a
// successful connection test (against a chat server on the loopback), a
// local profile whose model file is not installed, and the empty page.
#include "Shots.h"

#include "config/BuiltinProfile.h"
#include "settings/CloudProfileForm.h"
#include "settings/LLMProfilesSettings.h"
#include "settings/ProfileTestRow.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "support/ChatReplies.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/ui/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

using namespace lark;

namespace {

struct Page {
    LLMProfilesSettings *view;
    AppState *app;
};

Page page(const QList<LLMProfile> &profiles, const QStringList &installed = {})
{
    auto *fixture = new test::WindowFixture;
    const AppConfig config = fixture->configFor(test::WindowFixture::Start::oneUser);
    for (const QString &file : installed) {
        const QString dir = fixture->configDirectory() + QStringLiteral("/llm");
        QDir().mkpath(dir);
        QFile f(dir + QLatin1Char('/') + file);
        if (f.open(QIODevice::WriteOnly))
            f.resize(2497280256); // sparse: the size of the real file, no disk used
    }
    AppState &app = fixture->makeApp(config);
    // Through the state, so that the keys reach the fixture's keyring and an
    // empty list stays empty.
    app.updateConfig([&profiles](AppConfig &c) { c.llmProfiles = profiles; });
    auto *view = new LLMProfilesSettings(app);
    QObject::connect(view, &QObject::destroyed, qApp,
                     [fixture] { QTimer::singleShot(0, qApp, [fixture] { delete fixture; }); });
    return {view, &app};
}

LLMProfile deepSeek(const QString &baseURL)
{
    return LLMProfile(QStringLiteral("deepseek"), QStringLiteral("DeepSeek"), baseURL,
                      QStringLiteral("sk-0123456789abcdef"), QStringLiteral("deepseek-chat"));
}

} // namespace

VOXLARK_SHOT("settings-llm-cloud-tested", QSize(640, 520))
{
    test::FakeChatServer server;
    server.enqueue(test::plainReply(QStringLiteral("OK")));
    const auto [view, app] =
        page({LocalLLM::profile(), deepSeek(server.baseURL()),
              LLMProfile(QStringLiteral("ollama"), QStringLiteral("Ollama（本地）"),
                         QStringLiteral("http://127.0.0.1:11434/v1"), QString(), QStringLiteral("qwen2.5:7b"))});
    view->select(QStringLiteral("deepseek"));
    view->cloudForm()->testRow()->button()->click();
    shots::waitFor("the connection test", [view = view] { return !view->connectionTest().testing(); });
    // The address the profile would really have; the result stays.
    app->updateConfig([](AppConfig &c) { c.llmProfiles[1].baseURL = QStringLiteral("https://api.deepseek.com/v1"); });
    return view;
}

VOXLARK_SHOT("settings-llm-local-missing", QSize(640, 520))
{
    return page({LocalLLM::profile(), deepSeek(QStringLiteral("https://api.deepseek.com/v1"))},
                {QStringLiteral("Qwen3-4B-Q4_K_M.gguf")})
        .view;
}

VOXLARK_SHOT("settings-llm-empty", QSize(640, 520))
{
    return page({}).view;
}
