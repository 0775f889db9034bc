// Shots of the main window in the states a learner reaches through its
// practice sessions: each phase of a take (ready, recording, grading, result),
// each failure (no speech model, a grader that answers with errors, a guide
// that failed after its retries, a failed "重新分析"), the pages with nothing
// in them yet, and a user with a long name. The sessions are the window's own
// (its session host's); the microphone plays a spoken fixture, the recogniser
// replays a script and the grader is a fake chat server on 127.0.0.1.
#include "Shots.h"

#include "audio/SpeechRecorder.h"
#include "banks/OnlineBankView.h"
#include "diary/DiaryTopics.h"
#include "diary/DiaryView.h"
#include "pickers/NewsFeedList.h"
#include "readaloud/ReadAloudChooser.h"
#include "sessions/Detach.h"
#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellGuideLoader.h"
#include "sessions/RetellSession.h"
#include "shell/MainWindow.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "state/AppState.h"
#include "support/ChatReplies.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/ui/WindowFixture.h"
#include "widgets/CardStyle.h"
#include "widgets/Motion.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QTimer>

#include <atomic>
#include <limits>

using namespace lark;
using namespace lark::test;

namespace {

const QString kPassage = QStringLiteral("今天天气很好，我们去公园散步。公园里的桃花开了，很多人带着孩子来拍照。"
                                        "我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。");
const QStringList kSentences{QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步"),
                             QStringLiteral("嗯然后公园里的桃花开了"), QStringLiteral("就是很多人来拍照")};

// What a grader that fails says: long enough to wrap, as real endpoints'
// errors are.
const QByteArray kServerError =
    R"({"error":{"message":"The server is overloaded or not ready yet. Please retry your request after a brief wait; )"
    R"(if the error persists, contact the administrator of this endpoint.","type":"server_error"}})";

// The window, its application state on private folders and the grader, alive
// as long as the window (the state goes one turn of the event loop after it).
struct Scene {
    explicit Scene(const std::function<void(AppConfig &, WindowFixture &)> &arrange = {})
    {
        Motion::setReduced(true);
        fixture.capture.load(SessionEnvironment::speechWav(kSentences.join(QStringLiteral("，")), 6.0));
        fixture.recognition.setScript(RecognitionScript::reading(kSentences));
        AppConfig config = fixture.configFor(WindowFixture::Start::oneUser);
        config.llmProfiles = {LLMProfile(QStringLiteral("P"), QStringLiteral("评分"), server->baseURL(),
                                         QStringLiteral("sk-test"), QStringLiteral("grader-model"))};
        // Nothing reaches past this machine: no feeds, and a topic list on a
        // closed port.
        config.newsFeeds.clear();
        config.topicIndexURL = QStringLiteral("http://127.0.0.1:9/topics.json");
        if (arrange)
            arrange(config, fixture);
        fixture.makeApp(config);
    }

    ~Scene()
    {
        // The requests held so far fail now, and the sessions end their work
        // before the state they use goes (the grader goes last, once no
        // connection to it is left).
        server->open(kHeldGate);
        if (idle)
            shots::waitFor("the sessions to end their work", idle);
        // A take still recording gives the microphone back, as the page's
        // "放弃" would, before the recorder goes with the state.
        if (readAloud && readAloud->phase() == ReadAloudSession::Phase::recording)
            detach(readAloud->cancel());
        if (retell && retell->phase() == RetellSession::Phase::recording)
            detach(retell->cancel());
        if (diary && diary->phase() == DiarySession::Phase::recording)
            detach(diary->cancel());
        shots::waitFor("the takes to end", [this] {
            return !(readAloud && readAloud->isBusy()) && !(retell && retell->isBusy())
                && !(diary && diary->phase() == DiarySession::Phase::recording);
        });
        idle = {};
        readAloud.reset();
        retell.reset();
        diary.reset();
        // The sessions (and the connections they hold to the grader) go now,
        // before the state; the grader, which waits for its connections to
        // close, goes last.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainWindow *open(const SidebarItem &page)
    {
        fixture.app->setSelection(page);
        window = new MainWindow(*fixture.app);
        QObject::connect(window, &QObject::destroyed, qApp,
                         [this] { QTimer::singleShot(0, qApp, [this] { delete this; }); });
        // The page is laid out at a window size before its session moves.
        window->resize(MainWindow::defaultSize);
        deliverPostedEvents();
        // Kept past the window, to end what they still do before the state goes.
        readAloud = host().readAloud();
        retell = host().retell();
        diary = host().diary();
        return window;
    }

    SessionHost &host() const { return *window->stageView()->host(); }

    void click(const QString &name) const
    {
        auto *button = window->findChild<QAbstractButton *>(name);
        if (!button)
            qFatal("no button %s in the window", qPrintable(name));
        button->click();
    }

    // Plays the take up to `seconds` and lets what the recogniser heard of it
    // reach the page (as SessionHarness::playTo).
    void playTo(double seconds)
    {
        fixture.capture.playTo(seconds);
        if (!fixture.capture.waitPlayed(seconds))
            qFatal("the microphone did not play its fixture");
        SpeechRecorder &recorder = fixture.app->recorder();
        if (recorder.isRecording())
            (void)recorder.recognizer().currentModel();
        deliverPostedEvents();
    }

    // Answers every request the script has no reply for with this failure.
    void failEveryRequest(const QByteArray &body = kServerError) const
    {
        server->setResponder(
            [body](const FakeChatServer::Request &) { return FakeChatServer::Reply::plain(500, body); });
    }

    // Holds every request the script has no reply for until the scene
    // ends; it fails then.
    void holdEveryRequest() const
    {
        server->setResponder([](const FakeChatServer::Request &) { return heldFailure(); });
    }

    static FakeChatServer::Reply heldFailure()
    {
        return FakeChatServer::Reply::plain(500, kServerError).heldAt(kHeldGate);
    }
    static constexpr int kHeldGate = 1;

    std::unique_ptr<FakeChatServer> server = std::make_unique<FakeChatServer>();
    WindowFixture fixture;
    MainWindow *window = nullptr;
    // When the sessions have nothing under way (set by a shot that leaves
    // a request open).
    std::function<bool()> idle;
    std::shared_ptr<ReadAloudSession> readAloud;
    std::shared_ptr<RetellSession> retell;
    std::shared_ptr<DiarySession> diary;
};

// ---- Read-aloud -------------------------------------------------------------

PassageCandidate parkPassage()
{
    return PassageCandidate(NewsItem{QStringLiteral("周末去公园散步"), QStringLiteral("https://news.example/park"),
                                     std::nullopt, kPassage, QStringLiteral("示例新闻")},
                            kPassage);
}

using ReadPhase = ReadAloudSession::Phase;

MainWindow *readAloudReady(Scene *scene)
{
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::readAloud));
    ReadAloudSession &session = *scene->host().readAloud();
    session.select(parkPassage());
    shots::waitFor("the passage to read", [&session] { return session.phase() == ReadPhase::ready; });
    deliverPostedEvents();
    return w;
}

MainWindow *readAloudRecording(Scene *scene, double seconds)
{
    MainWindow *w = readAloudReady(scene);
    ReadAloudSession &session = *scene->host().readAloud();
    scene->fixture.capture.playTo(0);
    scene->click(QStringLiteral("readAloudStart"));
    shots::waitFor("the take", [&session] { return session.phase() == ReadPhase::recording; });
    scene->playTo(seconds);
    return w;
}

// ---- Retell -------------------------------------------------------------------

using RetellPhase = RetellSession::Phase;

NewsSource parkSource()
{
    return NewsSource(QStringLiteral("周末去公园散步"), QStringLiteral("https://news.example/weekend"), kPassage);
}

QString guideReply()
{
    const auto segment = [](const QString &text, const QString &role, const QString &note) {
        return QJsonObject{{"text", text}, {"role", role}, {"note", note}, {"keywords", QJsonArray{}}};
    };
    return jsonText(QJsonObject{
        {"outline", QStringLiteral("天气 → 散步 → 桃花 → 湖边")},
        {"segments", QJsonArray{segment(QStringLiteral("今天天气很好，我们去公园散步。"), QStringLiteral("背景"),
                                        QStringLiteral("先交代时间、天气和去哪里。")),
                                segment(QStringLiteral("公园里的桃花开了，很多人带着孩子来拍照。"),
                                        QStringLiteral("见闻"), QStringLiteral("抓住最有画面感的一句。")),
                                segment(QStringLiteral("我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。"),
                                        QString(), QString())}},
        {"examples", QJsonArray{}}});
}

QString gradeReply()
{
    return jsonText(QJsonObject{{"coverage", 96},
                                {"accuracy", 92},
                                {"fluency", 84.5},
                                {"expression", 90},
                                {"missed_points", QJsonArray{QStringLiteral("长椅上看老人下棋")}},
                                {"wrong_points", QJsonArray{QStringLiteral("把“桃花”说成了“花”")}},
                                {"suggestion", QStringLiteral("结尾补一句感受，让复述更完整。")}});
}

// The retell page on the park passage, in the given mode.
MainWindow *retellPage(Scene *scene, RetellMode mode)
{
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::retell));
    RetellSession &session = *scene->host().retell();
    session.setMode(mode);
    session.begin(RetellSource{std::nullopt, parkSource()});
    shots::waitFor("the passage to retell", [&session] { return session.phase() == RetellPhase::ready; });
    return w;
}

// The guided mode with its guide loading; the grader answers as it is told.
RetellGuideLoader &guidedRetell(Scene *scene)
{
    retellPage(scene, RetellMode::guided);
    std::shared_ptr<RetellSession> session = scene->host().retell();
    scene->idle = [session] { return !session->guideLoader().guideLoading(); };
    return session->guideLoader();
}

MainWindow *retellRecording(Scene *scene, double seconds)
{
    MainWindow *w = retellPage(scene, RetellMode::brief);
    RetellSession &session = *scene->host().retell();
    scene->fixture.capture.playTo(0);
    runTask(session.start());
    shots::waitFor("the take", [&session] { return session.phase() == RetellPhase::recording; });
    scene->playTo(seconds);
    return w;
}

// A whole take stopped; the grader answers as the scene was told.
void stopRetell(Scene *scene)
{
    std::shared_ptr<RetellSession> session = scene->host().retell();
    scene->idle = [session] { return session->phase() != RetellPhase::scoring && !session->isReporting(); };
    scene->playTo(std::numeric_limits<double>::infinity());
    detach(session->stop());
}

MainWindow *retellGraded(Scene *scene)
{
    MainWindow *w = retellRecording(scene, 1.0);
    scene->server->enqueue(plainReply(gradeReply()));
    stopRetell(scene);
    RetellSession &session = *scene->host().retell();
    shots::waitFor("the grade", [&session] { return session.phase() == RetellPhase::done; });
    deliverPostedEvents();
    return w;
}

// ---- Spoken practice ----------------------------------------------------------

using DiaryPhase = DiarySession::Phase;

QString diaryGrade()
{
    return jsonText(QJsonObject{{"coverage", 86},
                                {"structure", 78.5},
                                {"expression", 91},
                                {"highlights", QJsonArray{QStringLiteral("开头点明了主题")}},
                                {"issues", QJsonArray{QStringLiteral("“然后”重复了两次")}},
                                {"suggestion", QStringLiteral("每件事补一个具体的数字或结果。")}});
}

MainWindow *diaryRecording(Scene *scene, double seconds)
{
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::diary));
    DiarySession &session = *scene->host().diary();
    session.setMode(SpeakMode::diary);
    session.setWork(QStringLiteral("## 今天\n- 上午：项目例会\n- 下午：测试报告"));
    scene->fixture.capture.playTo(0);
    runTask(session.start());
    shots::waitFor("the take", [&session] { return session.phase() == DiaryPhase::recording; });
    scene->playTo(seconds);
    return w;
}

void stopDiary(Scene *scene)
{
    std::shared_ptr<DiarySession> session = scene->host().diary();
    scene->idle = [session] { return session->phase() != DiaryPhase::scoring; };
    scene->playTo(std::numeric_limits<double>::infinity());
    detach(session->stop());
}

// The window of a user that has nothing yet, on the given page.
MainWindow *emptyPage(const SidebarItem &page)
{
    return (new Scene)->open(page);
}

} // namespace

// ---- Read-aloud: ready, recording, result, no speech model ----------------------

VOXLARK_WINDOW_SHOT("window-readaloud-ready")
{
    return readAloudReady(new Scene);
}

VOXLARK_WINDOW_SHOT("window-readaloud-recording")
{
    return readAloudRecording(new Scene, 3.0);
}

VOXLARK_WINDOW_SHOT("window-readaloud-result")
{
    auto *scene = new Scene;
    MainWindow *w = readAloudRecording(scene, std::numeric_limits<double>::infinity());
    ReadAloudSession &session = *scene->host().readAloud();
    scene->click(QStringLiteral("readAloudStop"));
    shots::waitFor("the score", [&session] { return session.phase() == ReadPhase::done; });
    deliverPostedEvents();
    return w;
}

// No speech model installed: "开始" says what is missing instead of recording.
VOXLARK_WINDOW_SHOT("window-readaloud-no-model")
{
    auto *scene = new Scene([](AppConfig &, WindowFixture &fixture) {
        QDir(QDir(fixture.modelsDirectory()).filePath(SessionEnvironment::streamingModelName)).removeRecursively();
    });
    MainWindow *w = readAloudReady(scene);
    ReadAloudSession &session = *scene->host().readAloud();
    scene->click(QStringLiteral("readAloudStart"));
    shots::waitFor("the missing model's message", [&session] { return session.message().has_value(); });
    deliverPostedEvents();
    return w;
}

// The feed's server is not there: the chooser says what went wrong.
VOXLARK_WINDOW_SHOT("window-readaloud-news-failed")
{
    auto *scene = new Scene([](AppConfig &config, WindowFixture &) {
        config.newsFeeds = {NewsFeed(QStringLiteral("新华网"), QStringLiteral("http://127.0.0.1:9/news.xml"))};
    });
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::readAloud));
    ReadAloudSession &session = *scene->host().readAloud();
    auto *chooser = w->findChild<ReadAloudChooser *>();
    chooser->findChild<SegmentedPicker *>(QStringLiteral("readAloudSource"))->button(1)->click();
    chooser->findChild<NewsFeedList *>()->card(0)->click();
    shots::waitFor("the feed's failure", [&session] { return !session.newsErrors().isEmpty(); });
    deliverPostedEvents();
    return w;
}

// The feed's server has not answered yet: the chooser says it is fetching.
VOXLARK_WINDOW_SHOT("window-readaloud-news-loading")
{
    auto *scene = new Scene;
    scene->holdEveryRequest();
    const QString feed = scene->server->baseURL() + QStringLiteral("/news.xml");
    scene->fixture.app->updateConfig(
        [&feed](AppConfig &c) { c.newsFeeds = {NewsFeed(QStringLiteral("新华网"), feed)}; });
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::readAloud));
    ReadAloudSession &session = *scene->host().readAloud();
    auto *chooser = w->findChild<ReadAloudChooser *>();
    chooser->findChild<SegmentedPicker *>(QStringLiteral("readAloudSource"))->button(1)->click();
    chooser->findChild<NewsFeedList *>()->card(0)->click();
    shots::waitFor("the feed loading", [&session] { return session.phase() == ReadPhase::loading; });
    scene->idle = [s = scene->readAloud] { return s->phase() != ReadPhase::loading; };
    deliverPostedEvents();
    return w;
}

// ---- Retell: guide loading, retrying, failed, failed again; take, grading, ----
// ---- grade failed, result, analysis failed ------------------------------------

VOXLARK_WINDOW_SHOT("window-retell-guide-loading")
{
    auto *scene = new Scene;
    scene->holdEveryRequest();
    RetellGuideLoader &guideLoader = guidedRetell(scene);
    shots::waitFor("the guide loading", [&guideLoader] { return guideLoader.guideLoading(); });
    deliverPostedEvents();
    return scene->window;
}

// The first attempt failed; its error shows while the first retry runs.
VOXLARK_WINDOW_SHOT("window-retell-guide-retrying")
{
    auto *scene = new Scene;
    auto requests = std::make_shared<std::atomic<int>>(0);
    scene->server->setResponder([requests](const FakeChatServer::Request &) {
        return requests->fetch_add(1) == 0 ? FakeChatServer::Reply::plain(500, kServerError) : Scene::heldFailure();
    });
    RetellGuideLoader &guideLoader = guidedRetell(scene);
    shots::waitFor("the first retry", [&guideLoader] {
        return guideLoader.guideLoading() && guideLoader.guideRetry() > 0 && guideLoader.guideError().has_value();
    });
    deliverPostedEvents();
    return scene->window;
}

VOXLARK_WINDOW_SHOT("window-retell-guide-failed")
{
    auto *scene = new Scene;
    scene->failEveryRequest();
    RetellGuideLoader &guideLoader = guidedRetell(scene);
    shots::waitFor("the guide to fail",
                   [&guideLoader] { return guideLoader.guideFailed() && !guideLoader.guideLoading(); });
    deliverPostedEvents();
    return scene->window;
}

// A guide was there; "重新分析" failed and the guide stays with the error.
VOXLARK_WINDOW_SHOT("window-retell-guide-regenerate-failed")
{
    auto *scene = new Scene;
    scene->server->enqueue(plainReply(guideReply()));
    scene->failEveryRequest();
    RetellGuideLoader &guideLoader = guidedRetell(scene);
    shots::waitFor("the guide",
                   [&guideLoader] { return guideLoader.guide().has_value() && !guideLoader.guideLoading(); });
    detach(guideLoader.loadGuide(true));
    shots::waitFor("the new guide to fail",
                   [&guideLoader] { return guideLoader.guideFailed() && !guideLoader.guideLoading(); });
    deliverPostedEvents();
    return scene->window;
}

VOXLARK_WINDOW_SHOT("window-retell-ready")
{
    auto *scene = new Scene;
    retellPage(scene, RetellMode::brief);
    deliverPostedEvents();
    return scene->window;
}

VOXLARK_WINDOW_SHOT("window-retell-recording")
{
    return retellRecording(new Scene, 3.0);
}

VOXLARK_WINDOW_SHOT("window-retell-grading")
{
    auto *scene = new Scene;
    MainWindow *w = retellRecording(scene, 1.0);
    scene->holdEveryRequest();
    stopRetell(scene);
    RetellSession &session = *scene->host().retell();
    shots::waitFor("the grading", [&session] { return session.phase() == RetellPhase::scoring; });
    deliverPostedEvents();
    return w;
}

VOXLARK_WINDOW_SHOT("window-retell-grade-failed")
{
    auto *scene = new Scene;
    MainWindow *w = retellRecording(scene, 1.0);
    scene->failEveryRequest();
    stopRetell(scene);
    RetellSession &session = *scene->host().retell();
    shots::waitFor("the failed grade",
                   [&session] { return session.phase() == RetellPhase::done && session.message().has_value(); });
    deliverPostedEvents();
    return w;
}

VOXLARK_WINDOW_SHOT("window-retell-result")
{
    return retellGraded(new Scene);
}

VOXLARK_WINDOW_SHOT("window-retell-analysis-failed")
{
    auto *scene = new Scene;
    MainWindow *w = retellGraded(scene);
    scene->failEveryRequest();
    RetellSession &session = *scene->host().retell();
    detach(session.analyze());
    shots::waitFor("the failed analysis",
                   [&session] { return !session.isReporting() && session.message().has_value(); });
    deliverPostedEvents();
    return w;
}

// ---- Spoken practice: recording, grading, grade failed, result ------------------

VOXLARK_WINDOW_SHOT("window-diary-recording")
{
    return diaryRecording(new Scene, 3.0);
}

VOXLARK_WINDOW_SHOT("window-diary-grading")
{
    auto *scene = new Scene;
    MainWindow *w = diaryRecording(scene, 1.0);
    scene->holdEveryRequest();
    stopDiary(scene);
    DiarySession &session = *scene->host().diary();
    shots::waitFor("the grading", [&session] { return session.phase() == DiaryPhase::scoring; });
    deliverPostedEvents();
    return w;
}

VOXLARK_WINDOW_SHOT("window-diary-grade-failed")
{
    auto *scene = new Scene;
    MainWindow *w = diaryRecording(scene, 1.0);
    scene->failEveryRequest();
    stopDiary(scene);
    DiarySession &session = *scene->host().diary();
    shots::waitFor("the failed grade",
                   [&session] { return session.phase() == DiaryPhase::done && session.message().has_value(); });
    deliverPostedEvents();
    return w;
}

VOXLARK_WINDOW_SHOT("window-diary-result")
{
    auto *scene = new Scene;
    MainWindow *w = diaryRecording(scene, 1.0);
    scene->server->enqueue(plainReply(diaryGrade()));
    stopDiary(scene);
    DiarySession &session = *scene->host().diary();
    shots::waitFor("the grade", [&session] { return session.phase() == DiaryPhase::done; });
    deliverPostedEvents();
    return w;
}

// No language model set up: the take is kept, and the message says where to
// set one up.
VOXLARK_WINDOW_SHOT("window-diary-no-llm")
{
    auto *scene = new Scene([](AppConfig &config, WindowFixture &) { config.llmProfiles.clear(); });
    MainWindow *w = diaryRecording(scene, 1.0);
    stopDiary(scene);
    DiarySession &session = *scene->host().diary();
    shots::waitFor("the message", [&session] {
        return session.phase() != DiaryPhase::recording && session.phase() != DiaryPhase::scoring
            && session.message().has_value();
    });
    deliverPostedEvents();
    return w;
}

// The topic list could not be downloaded (its server is not there).
VOXLARK_WINDOW_SHOT("window-diary-topics-failed")
{
    auto *scene = new Scene;
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::diary));
    scene->host().diary()->setMode(SpeakMode::topic);
    deliverPostedEvents();
    auto *view = w->findChild<DiaryView *>();
    shots::waitFor("the topic download to fail",
                   [view] { return !view->topics().isRefreshing() && view->topics().topicError().has_value(); });
    deliverPostedEvents();
    return w;
}

// The topic list's server has not answered yet.
VOXLARK_WINDOW_SHOT("window-diary-topics-loading")
{
    auto *scene = new Scene;
    scene->holdEveryRequest();
    const QString index = scene->server->baseURL() + QStringLiteral("/topics.json");
    scene->fixture.app->updateConfig([&index](AppConfig &c) { c.topicIndexURL = index; });
    MainWindow *w = scene->open(SidebarItem::module(ModuleKind::diary));
    scene->host().diary()->setMode(SpeakMode::topic);
    deliverPostedEvents();
    auto *view = w->findChild<DiaryView *>();
    shots::waitFor("the topic download to start", [view] { return view->topics().isRefreshing(); });
    deliverPostedEvents();
    return w;
}

// The online banks' index has not arrived yet.
VOXLARK_WINDOW_SHOT("window-onlinebank-loading")
{
    auto *scene = new Scene;
    scene->holdEveryRequest();
    const QString index = scene->server->baseURL() + QStringLiteral("/banks/index.json");
    scene->fixture.app->updateConfig([&index](AppConfig &c) { c.bankIndexURL = index; });
    MainWindow *w = scene->open(SidebarItem::onlineBank());
    auto *view = w->findChild<OnlineBankView *>();
    shots::waitFor("the index loading", [view] { return view && view->isLoading(); });
    deliverPostedEvents();
    return w;
}

// ---- Empty pages and a long user name -----------------------------------------

VOXLARK_WINDOW_SHOT("window-dashboard-empty")
{
    return emptyPage(SidebarItem::dashboard());
}

VOXLARK_WINDOW_SHOT("window-history-empty")
{
    return emptyPage(SidebarItem::history());
}

VOXLARK_WINDOW_SHOT("window-bank-empty")
{
    return emptyPage(SidebarItem::bank());
}

VOXLARK_WINDOW_SHOT("window-retell-chooser-empty")
{
    return emptyPage(SidebarItem::module(ModuleKind::retell));
}

VOXLARK_WINDOW_SHOT("window-readaloud-chooser-empty")
{
    return emptyPage(SidebarItem::module(ModuleKind::readAloud));
}

VOXLARK_WINDOW_SHOT("window-long-user-name")
{
    auto *scene = new Scene([](AppConfig &config, WindowFixture &) {
        const QString name = QStringLiteral("王小禾同学的普通话朗读与复述练习专用账号二〇二六");
        config.users = {SessionEnvironment::userName, name};
        config.currentUser = name;
    });
    return scene->open(SidebarItem::dashboard());
}
