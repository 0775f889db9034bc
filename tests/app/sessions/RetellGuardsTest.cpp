// What keeps a retell attempt whole when things overlap or fail: a passage
// handed over during a take, a save that fails, an analysis that ends after
// another attempt was begun or while the user is being renamed, files whose
// "meta.json" is written last, and re-recognition that hears too little.
#include "RetellFixture.h"

#include "scoring/Lexicon.h"
#include "sessions/RetellTake.h"

using namespace lark;
using namespace lark::test;
using Phase = RetellSession::Phase;

namespace {
using RetellGuardsTest = RetellFixture;
} // namespace

TEST_F(RetellGuardsTest, AHandOverDuringATakeWaitsUntilTheTakeHasEnded)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);
    const RecordEntry recording = *session->entry();

    // The user goes to read aloud mid-take and hands another passage over.
    const RetellSource later{QStringLiteral("2026-12-17T05-10-00_readAloud"),
                             retellNews(QStringLiteral("明天下雨，我们在家读书写字。"), QStringLiteral("https://news.example/rain"))};
    app.setPendingRetell(later);
    session->onAppear();
    EXPECT_EQ(session->phase(), Phase::recording);
    EXPECT_EQ(session->source()->source, retellNews());
    EXPECT_EQ(session->entry(), recording);
    EXPECT_EQ(app.pendingRetell(), later);
    EXPECT_FALSE(session->begin(later)); // nor can anything else begin on top of it
    runTask(session->score());           // or grade the take being recorded
    EXPECT_EQ(session->phase(), Phase::recording);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(app.recorder().isRecording());

    // The take ends as usual and is graded; then the passage is taken.
    server.enqueue(plainReply(gradeReply()));
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::ready; }));
    EXPECT_EQ(session->source(), later);
    EXPECT_FALSE(app.pendingRetell().has_value());
    EXPECT_FALSE(session->entry().has_value());
    const RecordMeta graded = metaOnDisk(recording);
    EXPECT_EQ(graded.source, retellNews());
    EXPECT_TRUE(graded.totalScore.has_value());
    EXPECT_EQ(records().size(), 1);
}

TEST_F(RetellGuardsTest, AFailedSaveStaysVisibleAndIsNotGradedAndMetaIsWrittenLast)
{
    makeApp();
    auto session = sessionOn();
    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);
    const RecordEntry started = *session->entry();
    // A folder where the transcript should go: the file cannot be written.
    ASSERT_TRUE(QDir(started.directory).mkdir(QStringLiteral("transcript.txt")));
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());

    EXPECT_EQ(session->phase(), Phase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(RetellTake::saveFailedPrefix)) << session->message()->toStdString();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(session->evaluation().has_value());
    // "meta.json" is still the one of the start: no passage, so the history
    // never offers an attempt it cannot open.
    EXPECT_EQ(metaOnDisk(started), started.meta);
    EXPECT_FALSE(metaOnDisk(started).source.has_value());
    // The take stays in memory, ready to be graded on purpose.
    EXPECT_EQ(session->transcript(), QStringLiteral("今天天气很好\n我们去公园散步"));
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_EQ(session->entry()->meta.source, retellNews());

    // Grading on purpose, when "llm.json" cannot be written either, leaves
    // "meta.json" without the scores it would announce.
    ASSERT_TRUE(QDir(started.directory).mkdir(QStringLiteral("llm.json")));
    server.enqueue(plainReply(gradeReply()));
    runTask(session->score());
    EXPECT_EQ(session->phase(), Phase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(RetellTake::scoreFailedPrefix)) << session->message()->toStdString();
    EXPECT_FALSE(metaOnDisk(started).totalScore.has_value());

    // Once the folder is fixed, grading writes both files, "meta.json" with
    // the passage the take was kept with.
    ASSERT_TRUE(QDir(started.directory).rmdir(QStringLiteral("llm.json")));
    server.enqueue(plainReply(gradeReply()));
    runTask(session->score());
    EXPECT_FALSE(session->message().has_value());
    const RecordMeta repaired = metaOnDisk(started);
    EXPECT_EQ(repaired.source, retellNews());
    EXPECT_EQ(repaired.totalScore, session->evaluation()->total);
}

TEST_F(RetellGuardsTest, ALateAnalysisIsSavedWithItsAttemptButShownOnlyThereAndKeepsTheUserInPlace)
{
    AppState &app = makeApp(/*stream=*/true);
    auto session = sessionOn();
    // The session host's busy test.
    const std::weak_ptr<RetellSession> weak = session;
    app.setIsBusy([weak] {
        const std::shared_ptr<RetellSession> s = weak.lock();
        return s && s->isBusyForHost();
    });
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    ASSERT_EQ(session->phase(), Phase::done);
    const RecordEntry first = *session->entry();

    const QString reply = speechReportReply();
    const QStringList fragments{reply.left(20), reply.mid(20)};
    server.enqueue(gatedStream(fragments));
    QCoro::Task<void> analysing = session->analyze();
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == fragments[0]; }));

    // While the report is written, the user cannot be renamed away from it.
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(session->isBusyForHost());
    EXPECT_TRUE(app.isBusy());
    EXPECT_ANY_THROW(app.renameUser(SessionEnvironment::userName, QStringLiteral("小声")));
    EXPECT_EQ(app.config().currentUser, SessionEnvironment::userName);

    // The user retells the passage once more before the report is done.
    ASSERT_TRUE(session->begin(*session->source()));
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_TRUE(session->isReporting());
    server.open(1);
    runTask(std::move(analysing));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(session->isBusyForHost());
    EXPECT_FALSE(app.isBusy());
    EXPECT_FALSE(session->report().has_value());
    EXPECT_EQ(session->reportDraft(), fragments[0]); // the rest belongs to the other attempt
    EXPECT_FALSE(session->message().has_value());
    const QByteArray saved = readBytes(QDir(first.directory).filePath(QStringLiteral("report.json")));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(SpeechReport::fromJson(QJsonDocument::fromJson(saved).object()).focus, QStringLiteral("多用连接词"));

    // The first attempt, reopened, shows its report.
    ASSERT_TRUE(session->open(first));
    ASSERT_TRUE(session->report().has_value());
    EXPECT_EQ(session->report()->focus, QStringLiteral("多用连接词"));
    app.renameUser(SessionEnvironment::userName, QStringLiteral("小声"));
    EXPECT_EQ(app.config().currentUser, QStringLiteral("小声"));
}

TEST_F(RetellGuardsTest, ReRecognitionKeepsTheTranscriptWhenItHearsTooLittleAndOtherwiseReplacesIt)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    ASSERT_EQ(session->phase(), Phase::done);
    const RecordEntry entry = *session->entry();
    const QString transcriptFile = QDir(entry.directory).filePath(QStringLiteral("transcript.txt"));
    const QByteArray oldTranscript = readBytes(transcriptFile);
    const QByteArray oldMeta = readBytes(QDir(entry.directory).filePath(QStringLiteral("meta.json")));
    const std::optional<RetellEvaluation> evaluation = session->evaluation();
    const qint64 revision = app.historyRevision();
    ASSERT_TRUE(session->lexicon().has_value());
    EXPECT_EQ(*session->lexicon(), Lexicon::analyze(QString::fromUtf8(oldTranscript)));

    // Nine Chinese characters and some Latin: too little for the normal mode.
    h.recognition.setScript(RecognitionScript::reading({QStringLiteral("今天天气很好 ok"), QStringLiteral("我们去")}));
    runTask(session->retranscribe());
    EXPECT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(session->message(), RetellProcessing::tooLittleTextMessage);
    EXPECT_EQ(session->transcript(), QString::fromUtf8(oldTranscript));
    EXPECT_EQ(readBytes(transcriptFile), oldTranscript);
    EXPECT_EQ(readBytes(QDir(entry.directory).filePath(QStringLiteral("meta.json"))), oldMeta);
    EXPECT_EQ(app.historyRevision(), revision);

    // Three segments: two line feeds, the evaluation of the old text stays.
    const QStringList three{QStringLiteral("今天天气"), QStringLiteral("很好我们"), QStringLiteral("去公园散步")};
    h.recognition.setScript(RecognitionScript::reading(three, 0.2, 0.2));
    runTask(session->retranscribe());
    EXPECT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(session->message(), RetellTake::retranscribedMessage);
    const QString joined = three.join(QLatin1Char('\n'));
    EXPECT_EQ(session->transcript(), joined);
    EXPECT_EQ(session->liveText(), joined);
    EXPECT_EQ(readBytes(transcriptFile), joined.toUtf8());
    EXPECT_EQ(session->metrics(), SpeechMetrics(joined, 5.0));
    EXPECT_EQ(session->evaluation(), evaluation);
    EXPECT_EQ(*session->lexicon(), Lexicon::analyze(joined)); // follows the new transcript
    EXPECT_EQ(app.historyRevision(), revision + 1);
    EXPECT_EQ(metaOnDisk(entry).asrModel, SessionEnvironment::streamingModelName);
    EXPECT_EQ(session->entry()->meta, metaOnDisk(entry));

    // Grading afterwards grades the new text and keeps the model's name.
    server.enqueue(plainReply(gradeReply(70)));
    runTask(session->score());
    EXPECT_TRUE(userMessage(1).contains(QStringLiteral("去公园散步")));
    const RecordMeta meta = metaOnDisk(entry);
    EXPECT_EQ(meta.asrModel, SessionEnvironment::streamingModelName);
    EXPECT_EQ(meta.totalScore, session->evaluation()->total);
}
