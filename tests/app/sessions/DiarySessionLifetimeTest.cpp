// The spoken-practice session's lifetime: a running operation keeps it alive
// after the page and the host let it go, the callbacks it left behind do
// nothing once it is gone, and a result that arrives after the page moved on
// goes to its own attempt's files only.
#include "support/DiarySessionFixture.h"

#include "sessions/DiaryTake.h"

#include <QPointer>

using namespace lark;
using namespace lark::test;
using DiaryPhase = DiarySession::Phase;
using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

namespace {

class DiarySessionLifetimeTest : public DiarySessionTestBase {
protected:
    void enqueueHeldReport(int gate)
    {
        const QString reply = compact(reportReply());
        server.enqueue(Reply::events({Step::send(deltaEvent(reply.left(10))), Step::waitFor(gate),
                                      Step::send(deltaEvent(reply.mid(10))), Step::send("data: [DONE]\n\n")}));
    }
};

} // namespace

TEST_F(DiarySessionLifetimeTest, RunningReportOutlivesItsOwnersAndLeftCallbacksDoNothing)
{
    AppState &app = makeApp(true, true);
    std::shared_ptr<DiarySession> session = gradedTake();
    const RecordEntry entry = *session->entry();
    QPointer<DiarySession> alive(session.get());

    enqueueHeldReport(1);
    QCoro::Task<void> analysing = session->analyze();
    ASSERT_TRUE(waitUntil([&] { return !session->reportDraft().isEmpty(); }));
    // The host lets the session go (another user became current).
    sessions.clear();
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull()); // the analysis still holds it
    server.open(1);
    runTask(std::move(analysing));
    EXPECT_TRUE(fileExists(entry, "report.json"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    // The recorder still carries the callbacks of the session's take.
    ASSERT_TRUE(app.recorder().onChange());
    ASSERT_TRUE(app.recorder().onLevel());
    app.recorder().onChange()();
    app.recorder().onLevel()(0.5f);
}

TEST_F(DiarySessionLifetimeTest, ResultsArrivingAfterThePageMovedOnGoToTheirOwnAttempt)
{
    AppState &app = makeApp(true, true);
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();

    // The report of the attempt ends after the page was cleared.
    enqueueHeldReport(1);
    QCoro::Task<void> analysing = session->analyze();
    ASSERT_TRUE(waitUntil([&] { return !session->reportDraft().isEmpty(); }));
    ASSERT_TRUE(session->startNew());
    server.open(1);
    runTask(std::move(analysing));
    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(session->report().has_value());
    EXPECT_EQ(session->message(), std::nullopt);
    EXPECT_EQ(session->phase(), DiaryPhase::writing);
    EXPECT_TRUE(fileExists(entry, "report.json"));

    // A grading belongs to the take: the page cannot be cleared under it.
    auto page = makeSession();
    ASSERT_TRUE(page->open(entry));
    Reply held;
    held.body = {Step::waitFor(2), Step::send(completion(compact(evaluationReply(50, 50, 50))))};
    server.enqueue(held);
    const qint64 revision = app.historyRevision();
    QCoro::Task<void> grading = page->score();
    EXPECT_EQ(page->phase(), DiaryPhase::scoring);
    EXPECT_FALSE(page->startNew());
    server.open(2);
    runTask(std::move(grading));
    EXPECT_EQ(page->phase(), DiaryPhase::done);
    EXPECT_EQ(page->evaluation()->coverage, 50);
    EXPECT_EQ(metaOnDisk(entry).subScores.value(QStringLiteral("覆盖度")), 50);
    EXPECT_EQ(app.historyRevision(), revision + 1);
}
