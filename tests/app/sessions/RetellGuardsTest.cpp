// What keeps a retell attempt whole when things overlap or fail: a passage
// handed over during a take, a save that fails, an analysis that ends after
// another attempt was begun or while the user is being renamed, files whose
// "meta.json" is written last, and re-recognition that hears too little.
#include "LeftUnsaved.h"
#include "RetellFixture.h"
#include "support/FileSizeLimit.h"

#include "scoring/Lexicon.h"
#include "sessions/RetellTake.h"
#include "sessions/TakeLifecycle.h"

#include <QFileInfo>

using namespace lark;
using namespace lark::test;
using RetellPhase = RetellSession::Phase;

namespace {
using RetellGuardsTest = RetellFixture;
} // namespace

TEST_F(RetellGuardsTest, AHandOverDuringATakeWaitsUntilTheTakeHasEnded)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    runTask(session->start());
    ASSERT_EQ(session->phase(), RetellPhase::recording);
    const RecordEntry recording = *session->entry();

    // The user goes to read aloud mid-take and hands another passage over.
    const RetellSource later{
        QStringLiteral("2026-12-17T05-10-00_readAloud"),
        retellNews(QStringLiteral("明天下雨，我们在家读书写字。"), QStringLiteral("https://news.example/rain"))};
    app.setPendingRetell(later);
    session->onAppear();
    EXPECT_EQ(session->phase(), RetellPhase::recording);
    EXPECT_EQ(session->source()->source, retellNews());
    EXPECT_EQ(session->entry(), recording);
    EXPECT_EQ(app.pendingRetell(), later);
    EXPECT_FALSE(session->begin(later)); // nor can anything else begin on top of it
    runTask(session->score());           // or grade the take being recorded
    EXPECT_EQ(session->phase(), RetellPhase::recording);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(app.recorder().isRecording());

    // The take ends as usual and is graded, and its result stays in view:
    // the handed passage waits while the learner reads it, also through a
    // second grading.
    server.enqueue(plainReply(gradeReply()));
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == RetellPhase::done && session->evaluation(); }));
    server.enqueue(plainReply(gradeReply(60)));
    runTask(session->score());
    ASSERT_EQ(session->phase(), RetellPhase::done);
    // Whatever was queued for the end of the take has had its turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(session->source()->source, retellNews());
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_EQ(session->entry()->id(), recording.id());
    ASSERT_TRUE(session->evaluation().has_value());
    EXPECT_EQ(app.pendingRetell(), later);

    // Moving on from the result (another take of it) takes the passage.
    ASSERT_TRUE(session->begin(*session->source()));
    ASSERT_TRUE(waitUntil([&] { return session->source() == later; }));
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    EXPECT_FALSE(app.pendingRetell().has_value());
    EXPECT_FALSE(session->entry().has_value());
    const RecordMeta graded = metaOnDisk(recording);
    EXPECT_EQ(graded.source, retellNews());
    EXPECT_TRUE(graded.totalScore.has_value());
    EXPECT_EQ(records().size(), 1);
}

TEST_F(RetellGuardsTest, AFailedSaveStaysVisibleAndTheAttemptIsSavedBeforeAnythingMoreIsDoneWithIt)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    runTask(session->start());
    ASSERT_EQ(session->phase(), RetellPhase::recording);
    const RecordEntry started = *session->entry();
    // A folder where the transcript should go: the file cannot be written.
    const QString blocker = QDir(started.directory).filePath(QStringLiteral("transcript.txt"));
    ASSERT_TRUE(QDir().mkdir(blocker));
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());

    EXPECT_EQ(session->phase(), RetellPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    EXPECT_TRUE(session->message()->endsWith(RetellTake::unsavedNote));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(session->evaluation().has_value());
    // "meta.json" is still the one of the start: no passage, so the history
    // never offers an attempt it cannot open.
    EXPECT_EQ(metaOnDisk(started), started.meta);
    EXPECT_FALSE(metaOnDisk(started).source.has_value());
    EXPECT_TRUE(records().isEmpty());
    // The take stays in memory.
    EXPECT_EQ(session->transcript(), QStringLiteral("今天天气很好\n我们去公园散步"));
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_EQ(session->entry()->meta.source, retellNews());

    // While it still cannot be saved, it is neither graded, recognised
    // again nor analysed: each says why instead.
    const qint64 revision = app.historyRevision();
    runTask(session->score());
    EXPECT_EQ(session->phase(), RetellPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    runTask(session->retranscribe());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    runTask(session->analyze());
    EXPECT_FALSE(session->isReporting());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(session->evaluation().has_value());
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(app.historyRevision(), revision);

    // Once the transcript can be written, grading saves the attempt first:
    // it is listed with its passage and transcript even though the grading's
    // own file then fails, and "meta.json" announces no scores.
    ASSERT_TRUE(QDir().rmdir(blocker));
    ASSERT_TRUE(QDir(started.directory).mkdir(QStringLiteral("llm.json")));
    server.enqueue(plainReply(gradeReply()));
    runTask(session->score());
    EXPECT_EQ(session->phase(), RetellPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(RetellTake::scoreFailedPrefix)) << session->message()->toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().front().meta.source, retellNews());
    EXPECT_FALSE(records().front().meta.totalScore.has_value());
    EXPECT_EQ(readBytes(blocker), session->transcript().toUtf8());
    EXPECT_FALSE(QFileInfo::exists(QDir(started.directory).filePath(HistoryStore::unfinishedMarker)));
    EXPECT_GT(app.historyRevision(), revision);

    // Grading again writes both files, and the entry shown is the one on disk.
    ASSERT_TRUE(QDir(started.directory).rmdir(QStringLiteral("llm.json")));
    server.enqueue(plainReply(gradeReply()));
    runTask(session->score());
    EXPECT_FALSE(session->message().has_value());
    ASSERT_TRUE(session->evaluation().has_value());
    const RecordMeta graded = metaOnDisk(started);
    EXPECT_EQ(graded.source, retellNews());
    EXPECT_EQ(graded.totalScore, session->evaluation()->total);
    EXPECT_EQ(session->entry()->meta, graded);

    // A later re-recognition keeps the grading in "meta.json".
    h.recognition.setScript(RecognitionScript::reading({QStringLiteral("今天天气很好我们去公园散步")}));
    runTask(session->retranscribe());
    EXPECT_EQ(session->message(), RetellTake::retranscribedMessage);
    EXPECT_EQ(metaOnDisk(started).totalScore, graded.totalScore);
    EXPECT_EQ(metaOnDisk(started).subScores, graded.subScores);
    EXPECT_EQ(records().size(), 1);
}

TEST_F(RetellGuardsTest, AnUnsavedAttemptLeftBehindIsSavedIfItCanBeAndOtherwiseKeptWhereItIs)
{
    struct Case {
        const char *name;
        bool diskMended;
        bool leaveByChoosing; // else by beginning another passage
    };
    const Case cases[] = {{"mended, back to the chooser", true, true},
                          {"still failing, another passage", false, false},
                          {"still failing, back to the chooser", false, true}};
    AppState &app = makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<RecordEntry> before = records();
        auto session = sessionOn();
        runTask(session->start());
        ASSERT_EQ(session->phase(), RetellPhase::recording);
        const RecordEntry started = *session->entry();
        const QString blocker = QDir(started.directory).filePath(QStringLiteral("transcript.txt"));
        ASSERT_TRUE(QDir().mkdir(blocker));
        ASSERT_TRUE(h.playAll());
        runTask(session->stop());
        ASSERT_TRUE(session->message().has_value());
        ASSERT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix));
        ASSERT_TRUE(QFileInfo::exists(started.audioURL()));
        if (c.diskMended) {
            ASSERT_TRUE(QDir().rmdir(blocker));
        }
        const qint64 revision = app.historyRevision();

        const RetellSource rain{std::nullopt, retellNews(QStringLiteral("明天下雨，我们在家读书写字。"),
                                                         QStringLiteral("https://news.example/rain"))};
        if (c.leaveByChoosing) {
            ASSERT_TRUE(session->backToChoosing());
        } else {
            ASSERT_TRUE(session->begin(rain));
        }

        const QList<RecordEntry> after = records();
        if (c.diskMended) {
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.last().directory, started.directory);
            EXPECT_EQ(after.last().meta.source, retellNews());
            EXPECT_EQ(readBytes(blocker), QByteArray("今天天气很好\n我们去公园散步"));
            EXPECT_EQ(app.historyRevision(), revision + 1);
        } else {
            // The second failure deletes nothing: the recording stays, the
            // learner hears where, and the next start finds it.
            EXPECT_EQ(after, before);
            expectLeftUnsaved(app, started);
            EXPECT_EQ(app.historyRevision(), revision);
        }
        app.setLastError(std::nullopt);
    }
}

TEST_F(RetellGuardsTest, AnAudioFileThatCouldNotBeFinishedIsReportedAfterTheGrading)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    runTask(session->start());
    ASSERT_EQ(session->phase(), RetellPhase::recording);
    const RecordEntry started = *session->entry();
    ASSERT_TRUE(h.playAll());
    server.enqueue(plainReply(gradeReply()));
    {
        // The disk fills up as the recorder finishes the file; the small
        // records still fit.
        const FileSizeLimit full(8192);
        runTask(session->stop());
    }
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_TRUE(session->evaluation().has_value());
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(QStringLiteral("录音文件没能写完整（")))
        << session->message()->toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(readBytes(QDir(started.directory).filePath(QStringLiteral("transcript.txt"))),
              QByteArray("今天天气很好\n我们去公园散步"));
    EXPECT_TRUE(metaOnDisk(started).totalScore.has_value());
    EXPECT_EQ(app.lastError(), std::nullopt);
}

TEST_F(RetellGuardsTest, AFailedReRecognitionLeavesThePageShowingWhatTheFilesHold)
{
    // The new text is shorter than the old one. A "meta.json" that cannot be
    // replaced gets the old transcript put back, and the page keeps it.
    const QString shorter = QStringLiteral("今天天气很好我们去公");
    struct Case {
        const char *name;
        bool metaRefused; // "meta.json" is a folder
        bool newTextStays;
    };
    const Case cases[] = {{"metadata refused, old transcript back", true, false}};
    makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.recognition.setScript(RecognitionScript::reading(kRetellSentences));
        auto session = sessionOn();
        server.enqueue(plainReply(gradeReply()));
        take(*session);
        ASSERT_EQ(session->phase(), RetellPhase::done);
        const RecordEntry entry = *session->entry();
        const QString old = session->transcript();
        const QString transcriptFile = QDir(entry.directory).filePath(QStringLiteral("transcript.txt"));
        const QString metaFile = QDir(entry.directory).filePath(QStringLiteral("meta.json"));
        ASSERT_LT(shorter.toUtf8().size(), old.toUtf8().size());

        h.recognition.setScript(RecognitionScript::reading({shorter}));
        ASSERT_TRUE(QFile::remove(metaFile));
        ASSERT_TRUE(QDir().mkdir(metaFile));
        runTask(session->retranscribe());

        EXPECT_EQ(session->phase(), RetellPhase::done);
        ASSERT_TRUE(session->message().has_value());
        EXPECT_TRUE(session->message()->startsWith(RetellTake::retranscribeFailedPrefix))
            << session->message()->toStdString();
        const QString expected = c.newTextStays ? shorter : old;
        EXPECT_EQ(QString::fromUtf8(readBytes(transcriptFile)), expected);
        EXPECT_EQ(session->transcript(), expected);
        EXPECT_EQ(session->liveText(), expected);
        EXPECT_EQ(session->metrics(), SpeechMetrics(expected, entry.meta.durationSeconds));
        EXPECT_EQ(session->entry(), entry);
    }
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
    ASSERT_EQ(session->phase(), RetellPhase::done);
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
    EXPECT_EQ(session->phase(), RetellPhase::ready);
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
    ASSERT_EQ(session->phase(), RetellPhase::done);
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
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(session->message(), RetellProcessing::tooLittleTextMessage);
    EXPECT_EQ(session->transcript(), QString::fromUtf8(oldTranscript));
    EXPECT_EQ(readBytes(transcriptFile), oldTranscript);
    EXPECT_EQ(readBytes(QDir(entry.directory).filePath(QStringLiteral("meta.json"))), oldMeta);
    EXPECT_EQ(app.historyRevision(), revision);

    // Three segments: two line feeds, the evaluation of the old text stays.
    const QStringList three{QStringLiteral("今天天气"), QStringLiteral("很好我们"), QStringLiteral("去公园散步")};
    h.recognition.setScript(RecognitionScript::reading(three, 0.2, 0.2));
    runTask(session->retranscribe());
    EXPECT_EQ(session->phase(), RetellPhase::done);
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
