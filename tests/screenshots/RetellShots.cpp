// Shots of the retell page against a real session: the source chooser with
// recent read-aloud attempts, the guided mode with its guide and examples, a
// brief-mode take with the passage beside the live transcript, and the
// graded result with the analysis report. The microphone plays a recorded
// reading and the grader is the fake chat server, as in the page's tests.
#include "Shots.h"

#include "retell/RetellView.h"
#include "sessions/RetellSession.h"
#include "storage/HistoryStore.h"
#include "support/ChatReplies.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/SessionHarness.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QJsonArray>

using namespace lark;
using namespace lark::test;

namespace {

const QString kPassage = QStringLiteral("今天天气很好，我们去公园散步。公园里的桃花开了，很多人带着孩子来拍照。"
                                        "我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。");
const QStringList kSentences{QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步"),
                             QStringLiteral("嗯然后公园里的桃花开了"), QStringLiteral("就是很多人来拍照")};

NewsSource passage()
{
    return NewsSource(QStringLiteral("周末去公园散步"), QStringLiteral("https://news.example/weekend"), kPassage);
}

// Everything a page needs, alive as long as the page.
struct Scene {
    Scene()
    {
        h.capture.load(SessionEnvironment::speechWav(kSentences.join(QStringLiteral("，")), 6.0));
        h.recognition.setScript(RecognitionScript::reading(kSentences));
        // Shots show final figures, not a frame of the count-up.
        Motion::setReduced(true);
        AppConfig config = h.config();
        LLMProfile profile(QStringLiteral("P"), QStringLiteral("评分"), server.baseURL(), QStringLiteral("sk-test"),
                           QStringLiteral("grader-model"));
        config.llmProfiles = {profile};
        config.fontSize = 20;
        h.makeApp(config);
        session = RetellSession::create(h.app(), h.players.factory());
    }
    RetellView *page()
    {
        auto *view = new RetellView(h.app(), session);
        QObject::connect(view, &QObject::destroyed, [this] { delete this; });
        return view;
    }
    // Lets the page follow what the scene just did (see support/EventWait.h).
    static void settle() { deliverPostedEvents(); }
    FakeChatServer server;
    SessionHarness h;
    std::shared_ptr<RetellSession> session;
};

QString grade()
{
    return jsonText(QJsonObject{{"coverage", 96},
                                {"accuracy", 92},
                                {"fluency", 84.5},
                                {"expression", 90},
                                {"missed_points", QJsonArray{QStringLiteral("长椅上看老人下棋")}},
                                {"wrong_points", QJsonArray{QStringLiteral("把“桃花”说成了“花”")}},
                                {"suggestion", QStringLiteral("结尾补一句感受，让复述更完整。")}});
}

QJsonObject guide()
{
    const auto segment = [](const char *text, const char *role, const char *note, QStringList keywords) {
        return QJsonObject{{"text", QString::fromUtf8(text)},
                           {"role", QString::fromUtf8(role)},
                           {"note", QString::fromUtf8(note)},
                           {"keywords", QJsonArray::fromStringList(keywords)}};
    };
    return QJsonObject{
        {"outline", QStringLiteral("天气 → 散步 → 桃花 → 湖边")},
        {"segments", QJsonArray{segment("今天天气很好，我们去公园散步。", "背景", "先交代时间、天气和去哪里。",
                                        {QStringLiteral("天气"), QStringLiteral("公园")}),
                                segment("公园里的桃花开了，很多人带着孩子来拍照。", "见闻", "抓住最有画面感的一句。",
                                        {QStringLiteral("桃花"), QStringLiteral("拍照")}),
                                segment("我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。", "", "", {})}},
        {"examples", QJsonArray{QJsonObject{
                         {"style", QString()},
                         {"text", QStringLiteral("天气好，我们去公园散步，看到桃花开了，还在湖边看老人下棋。")}}}}};
}

} // namespace

VOXLARK_SHOT("retell-chooser", QSize(1000, 640))
{
    auto *scene = new Scene;
    const HistoryStore store(scene->h.userDirectory());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        int minutes;
        std::optional<double> score;
        const char *title;
    } records[] = {{30, 91.2, "周末去公园散步"},
                   {600, 84.9, "城市里的新图书馆今天开放，周末预约的读者排起了长队"},
                   {3000, std::nullopt, "春天的第一场雨"}};
    for (const auto &r : records) {
        const QDateTime date = now.addSecs(-60 * r.minutes);
        RecordEntry entry = store.create(ModuleKind::readAloud, date.addMSecs(-date.time().msec()));
        entry.meta.source = NewsSource(QString::fromUtf8(r.title), QString(), kPassage);
        entry.meta.totalScore = r.score;
        store.save(entry.meta, entry.directory);
    }
    RetellView *view = scene->page();
    scene->settle();
    return view;
}

VOXLARK_SHOT("retell-guide", QSize(1000, 760))
{
    auto *scene = new Scene;
    scene->server.enqueue(plainReply(jsonText(guide())));
    scene->session->begin(RetellSource{std::nullopt, passage()});
    RetellView *view = scene->page();
    scene->session->setMode(RetellMode::guided);
    shots::waitFor("the guide", [scene] {
        return scene->session->guideLoader().guide().has_value() && !scene->session->guideLoader().guideLoading();
    });
    scene->settle();
    return view;
}

VOXLARK_SHOT("retell-take", QSize(1000, 640))
{
    auto *scene = new Scene;
    scene->session->setMode(RetellMode::brief);
    scene->session->begin(RetellSource{std::nullopt, passage()});
    RetellView *view = scene->page();
    runTask(scene->session->start());
    view->setShowSource(true);
    scene->h.playTo(4.5);
    scene->settle();
    return view;
}

VOXLARK_SHOT("retell-take-alone", QSize(1000, 640))
{
    auto *scene = new Scene;
    scene->session->begin(RetellSource{std::nullopt, passage()});
    RetellView *view = scene->page();
    runTask(scene->session->start());
    scene->h.playTo(4.5);
    scene->settle();
    return view;
}

VOXLARK_SHOT("retell-ready", QSize(1000, 640))
{
    auto *scene = new Scene;
    scene->session->begin(RetellSource{std::nullopt, passage()});
    RetellView *view = scene->page();
    scene->settle();
    return view;
}

VOXLARK_SHOT("retell-result", QSize(1000, 1500))
{
    auto *scene = new Scene;
    scene->session->begin(RetellSource{std::nullopt, passage()});
    RetellView *view = scene->page();
    scene->server.enqueue(plainReply(grade()));
    runTask(scene->session->start());
    scene->h.playAll();
    runTask(scene->session->stop());
    const QString report = jsonText(
        QJsonObject{{"logic", QJsonObject{{"score", 82}, {"comment", QStringLiteral("按时间顺序讲，主线清楚。")}}},
                    {"directness", QJsonObject{{"score", 74}, {"comment", QStringLiteral("开门见山。")}}},
                    {"vocabulary", QJsonObject{{"score", 68}, {"comment", QStringLiteral("可以多用具体的动词。")}}},
                    {"highlights", QJsonArray{QJsonObject{{"quote", QStringLiteral("公园里的桃花开了")},
                                                          {"comment", QStringLiteral("抓住了画面。")}}}},
                    {"focus", QStringLiteral("减少“然后”“就是”。")}});
    scene->server.enqueue(plainReply(report));
    runTask(scene->session->analyze());
    scene->settle();
    return view;
}
