// Shots of the spoken-practice page in each mode: before a take (notes or
// topics), during one (the live transcript beside the notes) and after it
// (the graded result with polished text and report). Each shot runs a real
// session over the test harness: the microphone plays a spoken fixture, the
// recogniser replays a script and a chat server on 127.0.0.1 grades.
#include "Shots.h"

#include "diary/DiaryTopics.h"
#include "diary/DiaryView.h"
#include "sessions/Detach.h"
#include "sessions/DiarySession.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/SessionHarness.h"
#include "support/StaticSiteServer.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace lark;
using namespace lark::test;

namespace {

// Literals must be UTF-8 in the source; decoding stops at the first null byte.
QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The size of the writing and recording shots. page() applies it early to a topic page, so that
// the page is laid out at its final size while it waits for its download.
QSize pageSize()
{
    return QSize(1100, 820);
}

// Feeds the microphone fixture, the recogniser's script and the report's quote, so the three
// agree. The canned grading in finish() also cites words from here, such as the doubled “然后” and
// “我觉得”; change them together.
const QStringList sentences{t("今天上午开了项目例会然后然后讨论了新版订单页"), t("下午我觉得很开心整理了很多测试报告")};

// Wraps a grading object as a chat completion. The object is first written out as JSON text and
// then stored as the string value of "content", so it is encoded twice and the reader must parse
// it a second time.
QByteArray completion(const QJsonObject &content)
{
    const QJsonObject message{{"role", "assistant"},
                              {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// The same envelope for a reply that is prose, as polish() gets; the text goes in as it stands,
// with no inner JSON.
QByteArray completionText(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// Everything one shot's page stands on, deleted with the page.
struct World {
    // Members are destroyed in reverse order: the world drops its session first, then the harness,
    // and the two servers go last. Keep the servers above what talks to them.
    StaticSiteServer site;
    FakeChatServer server;
    SessionHarness h;
    std::shared_ptr<DiarySession> session;

    World()
    {
        // The sentences are joined without a separator into one recording, while the script below
        // keeps them apart as separate results.
        h.capture.load(SessionEnvironment::speechWav(sentences.join(QString()), 6.0));
        h.recognition.setScript(RecognitionScript::reading(sentences, 0.2, 0.1));
        // Shots show final figures, not a frame of the count-up.
        Motion::setReduced(true);
        // The index names its sets by file name, and the two files are served from the same
        // folder.
        site.put(QStringLiteral("/topics/collections.json"), R"({"collections":["life.json","work.json"]})");
        site.put(
            QStringLiteral("/topics/life.json"),
            QStringLiteral(
                R"({"name":"生活","items":[{"category":"生活话题","title":"周末最喜欢做的事"},)"
                R"({"category":"生活话题","title":"一次难忘的旅行"},{"category":"城市与家乡","title":"我住的小区"}]})")
                .toUtf8());
        site.put(QStringLiteral("/topics/work.json"),
                 QStringLiteral(R"({"name":"职场","items":[{"category":"职场表达","title":"我最近解决的一个难题"},)"
                                R"({"category":"职场表达","title":"如何带新人"}]})")
                     .toUtf8());
        // The configuration must be complete before makeApp(), and the session is made from the
        // app that comes out of it. Clearing the profiles first leaves the loopback grader as the
        // only one.
        AppConfig c = h.config();
        c.topicIndexURL = site.url(QStringLiteral("/topics/collections.json"));
        c.llmProfiles.clear();
        c.llmProfiles.append(LLMProfile(t("P1"), t("评分"), server.baseURL(), t("sk-test"), t("grader-model")));
        h.makeApp(c);
        session = DiarySession::create(h.app(), h.players.factory());
    }

    // Starts a take and leaves it running at the given point. The recording is rewound to 0 before
    // start(), and playback moves on only once start() has finished.
    void record(double seconds)
    {
        h.capture.playTo(0);
        runTask(session->start());
        h.playTo(seconds);
    }

    // Needs a take begun by record(). Each reply is queued just before the step that asks for it,
    // because the server hands them out without looking at the request: grading, then polish, then
    // report.
    void finish()
    {
        server.enqueue(FakeChatServer::Reply::plain(
            200, completion(QJsonObject{{"coverage", 86},
                                        {"structure", 78.5},
                                        {"expression", 91},
                                        {"highlights", QJsonArray{t("开头点明了主题"), t("上午下午两段分得清楚")}},
                                        {"issues", QJsonArray{t("“然后”重复了两次")}},
                                        {"suggestion", t("每件事补一个具体的数字或结果。")}})));
        // Plays what record() left of the recording, so the transcript is whole before the take is
        // stopped.
        h.playAll();
        runTask(session->stop());
        server.enqueue(FakeChatServer::Reply::plain(
            200,
            completionText(t("今天上午，我参加了项目例会，讨论了新版订单页的改动。下午整理了测试报告，心情不错。"))));
        runTask(session->polish());
        const auto dim = [](int score, const QString &comment) {
            return QJsonObject{{"score", score}, {"comment", comment}};
        };
        server.enqueue(FakeChatServer::Reply::plain(
            200, completion(QJsonObject{
                     {"logic", dim(82, t("先上午后下午，顺序清楚。"))},
                     {"directness", dim(71, t("“我觉得”可以去掉，直接说。"))},
                     {"vocabulary", dim(66, t("“很多”“很开心”偏笼统。"))},
                     {"highlights", QJsonArray{QJsonObject{{"quote", sentences[0]}, {"comment", t("开门见山")}}}},
                     {"focus", t("用具体数字代替“很多”。")}})));
        runTask(session->analyze());
    }
};

// Takes ownership of the world. Callers must not delete it or use it once the page is gone.
QWidget *page(World *world)
{
    auto *view = new DiaryView(world->h.app(), world->session);
    // Let the topic picker's first download land before the shot.
    if (world->session->mode() == SpeakMode::topic && world->session->phase() == DiarySession::Phase::writing) {
        view->resize(pageSize());
        view->show();
        // Both conditions are needed: a picker that has not begun its download, or whose download
        // failed, is not refreshing either, but has no online sets.
        shots::waitFor("the topic sets",
                       [view] { return !view->topics().isRefreshing() && !view->topics().onlineSets().isEmpty(); });
    }
    // The signal comes from the QObject destructor, after the view's own destructor has run, so
    // the view can still use the app and session while it is torn down.
    QObject::connect(view, &QObject::destroyed, [world] { delete world; });
    return view;
}

// Prepares a session that has not started a take. The mode is set first, then what that mode
// needs; a diary gets nothing and shows empty notes.
World *writing(SpeakMode mode)
{
    auto *w = new World;
    w->session->setMode(mode);
    if (mode == SpeakMode::intro)
        w->session->setIntroStyle(SpeakStyle::introInterview);
    if (mode == SpeakMode::report)
        w->session->setWork(speakStyle::example(SpeakStyle::reportWork));
    if (mode == SpeakMode::topic)
        w->session->setTopic(t("我的家乡（或熟悉的地方）"));
    return w;
}

// Adds notes for diary and intro, which writing() leaves without any; report has its example
// already and topic has its title. The take is then held at 4 seconds.
World *recording(SpeakMode mode)
{
    World *w = writing(mode);
    if (mode == SpeakMode::diary)
        w->session->setWork(t("## 今天\n- 上午：项目例会\n- 下午：测试报告"));
    if (mode == SpeakMode::intro)
        w->session->setWork(speakStyle::example(SpeakStyle::introInterview));
    w->record(4.0);
    return w;
}

World *finished(SpeakMode mode)
{
    World *w = recording(mode);
    w->finish();
    return w;
}

// The result with the busy badge up: a polish whose reply never comes.
World *polishing()
{
    // finished() has used up its three replies, so the silent one is next in line for the second
    // polish.
    World *w = finished(SpeakMode::diary);
    w->server.enqueue(FakeChatServer::Reply::silent());
    // Awaiting this with runTask() would hang, as no answer comes. It is detached instead, and the
    // wait below makes sure the badge is up.
    detach(w->session->polish());
    shots::waitFor("the polishing to begin", [w] { return w->session->isPolishing(); });
    return w;
}

} // namespace

VOXLARK_SHOT("diary-writing-diary", pageSize())
{
    return page(writing(SpeakMode::diary));
}
VOXLARK_SHOT("diary-writing-topic", pageSize())
{
    return page(writing(SpeakMode::topic));
}
VOXLARK_SHOT("diary-writing-intro", pageSize())
{
    return page(writing(SpeakMode::intro));
}
VOXLARK_SHOT("diary-writing-report", pageSize())
{
    return page(writing(SpeakMode::report));
}
VOXLARK_SHOT("diary-recording-diary", pageSize())
{
    return page(recording(SpeakMode::diary));
}
VOXLARK_SHOT("diary-recording-topic", pageSize())
{
    return page(recording(SpeakMode::topic));
}
VOXLARK_SHOT("diary-recording-intro", pageSize())
{
    return page(recording(SpeakMode::intro));
}
VOXLARK_SHOT("diary-recording-report", pageSize())
{
    return page(recording(SpeakMode::report));
}
VOXLARK_SHOT("diary-done-diary", QSize(1100, 1400))
{
    return page(finished(SpeakMode::diary));
}
VOXLARK_SHOT("diary-done-topic", QSize(1100, 1400))
{
    return page(finished(SpeakMode::topic));
}
VOXLARK_SHOT("diary-done-intro", QSize(1100, 1400))
{
    return page(finished(SpeakMode::intro));
}
VOXLARK_SHOT("diary-done-report", QSize(1100, 1400))
{
    return page(finished(SpeakMode::report));
}
VOXLARK_SHOT("diary-done-polishing", QSize(1100, 900))
{
    return page(polishing());
}
