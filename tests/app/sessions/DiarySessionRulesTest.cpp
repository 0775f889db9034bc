// The spoken-practice session's rules around a take: dropped and abandoned
// takes, the shared recorder, re-recognition, failures of saving and of the
// language model, and which attempts may be opened over the page.
#include "LeftUnsaved.h"
#include "state/AppActivity.h"
#include "support/DiarySessionFixture.h"
#include "support/FileSizeLimit.h"

#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "sessions/DiaryTake.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/TakeLifecycle.h"

#include <QFileInfo>

using namespace lark;
using namespace lark::test;
using DiaryPhase = DiarySession::Phase;
using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

namespace {

// Adds read-aloud sessions to the diary fixture, because both modules record through the one
// recorder of the app. The fixture co-owns those sessions until its destructor runs.
class DiarySessionRulesTest : public DiarySessionTestBase {
protected:
    // Leaves a read-aloud take running, so that the caller can try diary operations against a busy
    // recorder. The checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a
    // function that returns a value.
    std::shared_ptr<ReadAloudSession> readAloudTake()
    {
        auto session = ReadAloudSession::create(h.app(), h.players.factory());
        const QString text = QStringLiteral("今天天气很好。");
        EXPECT_TRUE(
            session->select(PassageCandidate(NewsItem{QStringLiteral("天气"), QStringLiteral("https://news.example/a"),
                                                      std::nullopt, text, QStringLiteral("示例")},
                                             text)));
        // Set before the start, so that the capture waits at the beginning and the test decides
        // with h.playTo or h.playAll how far the take gets.
        h.capture.playTo(0);
        runTask(session->start(false));
        EXPECT_EQ(session->phase(), ReadAloudSession::Phase::recording);
        // The shared pointer kept here lets the session outlive the test body, even when a failed
        // ASSERT leaves it early.
        readAloud.push_back(session);
        return session;
    }
    // The body of a derived destructor runs before the base fixture is torn down, so the sessions
    // go while the app and recorder they refer to still exist.
    ~DiarySessionRulesTest() override
    {
        readAloud.clear();
        // No event loop runs at this point, so deletions queued with deleteLater have to be
        // delivered by hand. A plain sendPostedEvents() would not force them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sessions to release in the destructor. A test that creates one itself instead of calling
    // readAloudTake adds it here too.
    std::vector<std::shared_ptr<ReadAloudSession>> readAloud;
};

} // namespace

// Each case runs a whole take on a new session and then checks three places: the page keeps topic
// and notes, the disk has no record folder, and the history revision has not moved.
TEST_F(DiarySessionRulesTest, TakesThatAreNotKeptLeaveTheNotesAndNothingOnDisk)
{
    struct Case {
        const char *name;
        double seconds;
        RecognitionScript script;
        QString message;
    };
    RecognitionScript nine;
    // Six characters in the first step and three in the second make nine. "AB", "12" and the full
    // stop do not count, otherwise the text would pass the limit of ten.
    nine.steps = {{0.5, QStringLiteral("今天上午开了 AB 12"), true}, {1.0, QStringLiteral("项目例。"), true}};
    // The first case has speech but stops at 2.9 seconds, just under the limit of three. The other
    // two last 4 seconds, so that only the amount of speech can drop them.
    const QList<Case> cases{
        {"too short however much was heard", 2.9, RecognitionScript::reading(kDiarySentences, 0.1, 0.1),
         DiaryTake::tooShortMessage},
        {"nine Chinese characters", 4.0, nine, DiaryTake::tooLittleSpeechMessage},
        {"silence", 4.0, RecognitionScript{}, DiaryTake::tooLittleSpeechMessage},
    };
    AppState &app = makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The length comes from the audio and the recognised text from the script, so the two
        // limits can be tested independently of each other.
        h.capture.load(SessionEnvironment::speechWav(QStringLiteral("今天上午开了项目例会"), c.seconds));
        h.recognition.setScript(c.script);
        auto session = makeSession();
        session->setMode(SpeakMode::topic);
        session->setTopic(QStringLiteral("我的一天"));
        session->setWork(QStringLiteral("笔记"));
        // Read again for each case, after the session is set up, so that the comparison covers the
        // take alone.
        const qint64 revision = app.historyRevision();
        fullTake(*session);
        EXPECT_EQ(session->message(), c.message);
        EXPECT_EQ(session->phase(), DiaryPhase::writing);
        // The entry exists while recording, so its absence here means the drop also took it from
        // the session and not just its folder from the disk.
        EXPECT_FALSE(session->entry().has_value());
        EXPECT_FALSE(session->evaluation().has_value());
        EXPECT_EQ(session->topic(), QStringLiteral("我的一天"));
        EXPECT_EQ(session->work(), QStringLiteral("笔记"));
        // The start time stays with the page although the take it belonged to is gone.
        EXPECT_TRUE(session->startedAt().has_value());
        EXPECT_TRUE(userHasNoRecordFolder());
        EXPECT_EQ(app.historyRevision(), revision);
    }
    // No reply was queued for the dropped takes, and none was asked for: a take is judged for
    // length and speech before any grading request is sent.
    EXPECT_TRUE(server.requests().empty());

    // Exactly three seconds and ten characters are enough.
    h.capture.load(SessionEnvironment::speechWav(QStringLiteral("今天上午开了项目例会"), 3.0));
    // The sentence has exactly ten Chinese characters (six in 今天上午开了, four in 项目例会), so both
    // limits are met with nothing to spare and must be inclusive.
    h.recognition.setScript(RecognitionScript::reading({QStringLiteral("今天上午开了项目例会")}, 0.2, 0.2));
    auto session = makeSession();
    // Queued before the take, because the grading follows within the same run and needs its answer
    // waiting.
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply()))));
    fullTake(*session);
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    EXPECT_EQ(session->entry()->meta.durationSeconds, 3.0);
}

// start() is called even though canStart() says no, which proves that it checks the material
// itself and does not depend on a disabled button.
TEST_F(DiarySessionRulesTest, OnlyADiaryStartsWithoutMaterialAndNoModelIsSaid)
{
    makeApp();
    auto session = makeSession();
    for (SpeakMode mode : {SpeakMode::topic, SpeakMode::intro, SpeakMode::report}) {
        session->setMode(mode);
        // Notes and topic are both filled with white space: neither may count as material,
        // whichever of the two the mode asks for.
        session->setWork(QStringLiteral(" \n "));
        session->setTopic(QStringLiteral("\t"));
        EXPECT_FALSE(session->canStart());
        runTask(session->start());
        EXPECT_EQ(session->phase(), DiaryPhase::writing);
    }
    EXPECT_TRUE(userHasNoRecordFolder());
    session->setMode(SpeakMode::diary);
    // Notes and topic are still blank here, so the mode alone makes the difference. It also means
    // that the refusal further down cannot come from missing material.
    EXPECT_TRUE(session->canStart());

    // With no speech model the take does not begin.
    QDir(h.modelsDirectory()).removeRecursively();
    // The rescan makes the app notice that the models directory is gone. Without it the start
    // could still rely on the models found earlier.
    h.app().rescanModels();
    runTask(session->start());
    EXPECT_EQ(session->phase(), DiaryPhase::writing);
    EXPECT_EQ(session->message(), DiaryTake::noModelMessage);
    EXPECT_TRUE(userHasNoRecordFolder());
}

// cancel() is tried before, during and after a recording. Only the middle call may change
// anything, and it has to remove the record folder and free the recorder.
TEST_F(DiarySessionRulesTest, CancelAbandonsOnlyATakeBeingRecorded)
{
    AppState &app = makeApp();
    auto session = makeSession();
    runTask(session->cancel()); // outside a take: nothing
    EXPECT_EQ(session->phase(), DiaryPhase::writing);

    h.capture.playTo(0);
    runTask(session->start());
    ASSERT_EQ(session->phase(), DiaryPhase::recording);
    ASSERT_TRUE(h.playTo(2.4));
    // Kept for the comparison after the cancel: the record disappears, but the words already shown
    // stay on the page.
    const QString heard = session->liveText();
    EXPECT_FALSE(heard.isEmpty());
    // The folder is there during the recording, which gives the later check for an empty disk its
    // meaning: cancel() removed something.
    EXPECT_FALSE(userHasNoRecordFolder());
    EXPECT_FALSE(session->startNew()); // would leave the recorder running
    runTask(session->cancel());
    EXPECT_EQ(session->phase(), DiaryPhase::writing);
    EXPECT_FALSE(session->entry().has_value());
    EXPECT_EQ(session->liveText(), heard);
    EXPECT_TRUE(userHasNoRecordFolder());
    // The recorder is shared by the modules, so an abandoned take must leave it stopped and
    // without finished sentences that the next take could pick up.
    EXPECT_FALSE(app.recorder().isRecording());
    EXPECT_TRUE(app.recorder().finals().isEmpty());
    runTask(session->stop()); // nothing left to stop
    EXPECT_EQ(session->phase(), DiaryPhase::writing);
    EXPECT_TRUE(server.requests().empty());
}

// A finished diary, a running read-aloud take and a second diary compete for the recorder. Both
// diary requests must fail with a message and leave the read-aloud take unharmed.
TEST_F(DiarySessionRulesTest, TheSharedRecorderServesOneModuleAtATime)
{
    AppState &app = makeApp();
    // Finished before the read-aloud take begins, since it needs the recorder itself and has to
    // have a transcript that could be recognised again.
    auto diary = gradedTake();
    const QString transcript = diary->transcript();

    auto reading = readAloudTake();
    // Moves the read-aloud take on to 1.0 second, so the refusals below meet a recording that is
    // well under way.
    ASSERT_TRUE(h.playTo(1.0));
    // Re-recognition while another module records is refused by the recorder.
    runTask(diary->retranscribe());
    EXPECT_EQ(diary->message(), QStringLiteral("重新转录失败：正在录音，无法重新转录"));
    // The refusal has to reset the flag as well, otherwise the page would stay busy after an
    // operation that never ran.
    EXPECT_FALSE(diary->isTranscribing());
    EXPECT_EQ(diary->transcript(), transcript);

    // So is a new take: nothing is created, and the other take goes on.
    auto other = makeSession();
    runTask(other->start());
    EXPECT_EQ(other->phase(), DiaryPhase::writing);
    EXPECT_EQ(other->message(), QStringLiteral("无法开始录音：正在录音，不能再开始一段录音"));
    // The refused start must not leave an entry behind, or the page would point to a take that has
    // no recording.
    EXPECT_FALSE(other->entry().has_value());
    EXPECT_TRUE(app.recorder().isRecording());
    ASSERT_TRUE(h.playAll());
    runTask(reading->stop());
    EXPECT_EQ(reading->phase(), ReadAloudSession::Phase::done);
    // The full length of the capture shows that neither refused request cut or restarted the
    // recording that was going on.
    EXPECT_EQ(reading->entry()->meta.durationSeconds, kDiarySeconds);
}

// Diary and read-aloud refuse in the same situation but return to different phases, writing and
// ready. Nothing is really moved: the test only sets the stage that both sessions consult.
TEST_F(DiarySessionRulesTest, NoTakeStartsWhileTheDataRootMoves)
{
    AppState &app = makeApp();
    AppActivity::of(app).setStorageStage(AppActivity::StorageStage::moving);
    auto diary = makeSession();
    diary->setWork(QStringLiteral("例会、测试报告"));
    h.capture.playTo(0);
    runTask(diary->start());
    EXPECT_EQ(diary->phase(), DiaryPhase::writing);
    EXPECT_EQ(diary->message(), QStringLiteral("无法开始录音：") + AppActivity::dataMovingMessage);
    EXPECT_FALSE(diary->entry().has_value());

    auto reading = ReadAloudSession::create(h.app(), h.players.factory());
    const QString text = QStringLiteral("今天天气很好。");
    ASSERT_TRUE(
        reading->select(PassageCandidate(NewsItem{QStringLiteral("天气"), QStringLiteral("https://news.example/a"),
                                                  std::nullopt, text, QStringLiteral("示例")},
                                         text)));
    runTask(reading->start(false));
    EXPECT_EQ(reading->phase(), ReadAloudSession::Phase::ready);
    ASSERT_TRUE(reading->message().has_value());
    // Only the end is compared here, while the diary message above is checked in full with its
    // prefix. The shared part is the reason, AppActivity::dataMovingMessage.
    EXPECT_TRUE(reading->message()->endsWith(AppActivity::dataMovingMessage));
    EXPECT_FALSE(app.recorder().isRecording());
    EXPECT_FALSE(reading->entry().has_value());
    readAloud.push_back(reading);

    // Once the move has ended, the refusals leave both pages, and takes
    // start again.
    AppActivity::of(app).setStorageStage(AppActivity::StorageStage::idle);
    // No session method was called since the stage changed, so the messages went away because of
    // the change itself.
    EXPECT_FALSE(diary->message().has_value());
    EXPECT_FALSE(reading->message().has_value());
    runTask(diary->start());
    EXPECT_EQ(diary->phase(), DiaryPhase::recording);
    // Ends the take just begun, so that the recorder is not left running when the test is over.
    runTask(diary->cancel());
}

// The four operations on a finished take are run one after another on the same session. Each must
// end in phase done with the same message, and the state saved beforehand must still match
// afterwards.
TEST_F(DiarySessionRulesTest, NothingIsGradedPolishedAnalysedOrRecognisedAgainWhileTheDataRootMoves)
{
    AppState &app = makeApp();
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();
    const std::optional<DiaryEvaluation> evaluation = session->evaluation();
    // The graded take has already made requests, so the later check compares with this count and
    // not with zero.
    const size_t requests = server.requests().size();
    const qint64 revision = app.historyRevision();
    // A recognition that would replace the transcript, were it run.
    h.recognition.setScript(RecognitionScript::reading({QStringLiteral("明天上午继续开会讨论")}, 0.2, 0.2));

    AppActivity::of(app).setStorageStage(AppActivity::StorageStage::moving);
    using Operation = QCoro::Task<void> (DiarySession::*)();
    // All four share one signature, which lets a single loop call them through pointers to
    // members. A new operation that touches the files of a take can be added to the list.
    for (const Operation operation :
         {&DiarySession::score, &DiarySession::polish, &DiarySession::analyze, &DiarySession::retranscribe}) {
        runTask(((*session).*operation)());
        EXPECT_EQ(session->phase(), DiaryPhase::done);
        // Unlike a refused start, the message has no prefix naming the operation.
        EXPECT_EQ(session->message(), AppActivity::dataMovingMessage);
    }
    // The server was not asked, so the refusal comes before any request and not from a failed one.
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(session->transcript(), kDiaryTranscript);
    EXPECT_EQ(session->evaluation(), evaluation);
    EXPECT_EQ(session->entry(), entry);
    EXPECT_EQ(app.historyRevision(), revision);
    EXPECT_FALSE(session->isPolishing() || session->isReporting() || session->isTranscribing());

    // After the move, its refusal goes, and grading runs again.
    AppActivity::of(app).setStorageStage(AppActivity::StorageStage::idle);
    EXPECT_FALSE(session->message().has_value());
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(40, 50, 60)))));
    runTask(session->score());
    // The first grading gave a coverage of 80, so 40 can only come from the new reply.
    EXPECT_EQ(session->evaluation()->coverage, 40);
}

// Runs re-recognition twice on one graded take, first with a script below the speech limit and
// then with one above it. The saved entry, evaluation and revision tell which parts may change.
TEST_F(DiarySessionRulesTest, RetranscriptionReplacesTheTranscriptOnlyWithEnoughSpeech)
{
    AppState &app = makeApp();
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();
    const std::optional<DiaryEvaluation> evaluation = session->evaluation();
    const qint64 revision = app.historyRevision();

    // Too little: everything stays.
    RecognitionScript nine;
    // The script has seven Chinese characters, and "ok" does not count. That is below the ten a
    // take needs, so the old transcript must survive.
    nine.steps = {{0.5, QStringLiteral("明天继续开会讨 ok"), true}};
    h.recognition.setScript(nine);
    runTask(session->retranscribe());
    EXPECT_EQ(session->message(), DiaryTake::retranscribeTooLittleMessage);
    EXPECT_EQ(session->transcript(), kDiaryTranscript);
    EXPECT_EQ(session->entry(), entry);
    EXPECT_EQ(textOnDisk(entry, "transcript.txt"), kDiaryTranscript);
    EXPECT_EQ(app.historyRevision(), revision);

    // Enough: the transcript, metrics and speech model change, the results stay.
    const QStringList again{QStringLiteral("明天上午继续开会讨论"), QStringLiteral("然后写周报")};
    // Two sentences of ten and five characters make fifteen, which is over the limit.
    h.recognition.setScript(RecognitionScript::reading(again, 0.2, 0.2));
    runTask(session->retranscribe());
    // The recognised sentences become one line each, joined with a newline in the transcript and
    // on disk alike.
    const QString text = again.join(QLatin1Char('\n'));
    EXPECT_EQ(session->message(), DiaryTake::retranscribedMessage(SessionEnvironment::streamingModelName));
    EXPECT_FALSE(session->isTranscribing());
    EXPECT_EQ(session->transcript(), text);
    EXPECT_EQ(session->liveText(), text);
    // Metrics are worked out again from the new text but with the old length, because the
    // recording itself has not changed.
    EXPECT_EQ(session->metrics(), SpeechMetrics(text, kDiarySeconds));
    EXPECT_EQ(session->evaluation(), evaluation);
    EXPECT_EQ(textOnDisk(entry, "transcript.txt"), text);
    // File and memory must agree after the save, since later operations build on the entry held in
    // memory.
    EXPECT_EQ(metaOnDisk(entry), session->entry()->meta);
    EXPECT_EQ(session->entry()->meta.asrModel, SessionEnvironment::streamingModelName);
    // Scores belong to the grading and not to the transcript, so writing the metadata again must
    // carry them over.
    EXPECT_EQ(session->entry()->meta.totalScore, entry.meta.totalScore);
    EXPECT_EQ(app.historyRevision(), revision + 1);
}

// The save is made to fail between start and stop. The take must still end in phase done with its
// transcript on the page, while the files remain as the start wrote them.
TEST_F(DiarySessionRulesTest, SaveFailureOfATakeStaysVisibleAndSkipsGrading)
{
    AppState &app = makeApp();
    auto session = makeSession();
    session->setWork(QStringLiteral("例会"));
    h.capture.playTo(0);
    runTask(session->start());
    const RecordEntry started = *session->entry();
    // Metadata is on disk from the start of the take. The checks after the failed save compare
    // with this first version.
    EXPECT_EQ(metaOnDisk(started), started.meta);
    // "transcript.txt" cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir(started.directory).mkdir(QStringLiteral("transcript.txt")));
    const qint64 revision = app.historyRevision();
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    // No reply was queued either: grading is skipped after a failed save instead of being tried
    // and failing.
    EXPECT_TRUE(server.requests().empty()); // not graded
    EXPECT_FALSE(session->evaluation().has_value());
    EXPECT_EQ(session->transcript(), kDiaryTranscript);
    EXPECT_EQ(app.historyRevision(), revision);
    // "meta.json" was not rewritten: the history does not list the take as complete.
    EXPECT_EQ(metaOnDisk(started), started.meta);
    // Zero is the length written at the start, so a take whose save failed still looks incomplete
    // to whoever reads the folder.
    EXPECT_EQ(metaOnDisk(started).durationSeconds, 0.0);
    // The entry in memory has the take's length and model, so a grading asked
    // for later saves the full metadata.
    EXPECT_EQ(session->entry()->meta.durationSeconds, kDiarySeconds);
}

// Here just the audio file is hit, while the small text files can still be written. The take
// therefore counts as saved and is graded, and the audio problem must not be lost behind the
// grading.
TEST_F(DiarySessionRulesTest, AnAudioFileThatCouldNotBeFinishedIsReportedAfterTheGrading)
{
    AppState &app = makeApp();
    auto session = makeSession();
    session->setWork(QStringLiteral("例会"));
    h.capture.playTo(0);
    runTask(session->start());
    const RecordEntry started = *session->entry();
    ASSERT_TRUE(h.playAll());
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply()))));
    {
        // The disk fills up as the recorder finishes the file; the small
        // records still fit.
        const FileSizeLimit full(8192);
        // The limit object lives only in this block, so it covers the end of the recording, the
        // save and the grading, but not the checks that follow.
        runTask(session->stop());
    }
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    // Graded, and still the line says what became of the recording.
    EXPECT_TRUE(session->evaluation().has_value());
    ASSERT_TRUE(session->message().has_value());
    // A successful grading normally leaves no message, so the warning about the recording has to
    // be put back or kept through it.
    EXPECT_TRUE(session->message()->startsWith(QStringLiteral("录音文件没能写完整（")))
        << session->message()->toStdString();
    EXPECT_EQ(textOnDisk(started, "transcript.txt"), kDiaryTranscript);
    // Without the marker the record is treated as finished, although its audio is incomplete.
    EXPECT_FALSE(fileExists(started, HistoryStore::unfinishedMarker));
    EXPECT_EQ(metaOnDisk(started).durationSeconds, kDiarySeconds);
    // The problem is told on the page of the session and not a second time through the error of
    // the app.
    EXPECT_EQ(app.lastError(), std::nullopt);
}

// Covers two points of failure: the server gives no evaluation at all, or the evaluation arrives
// but cannot be saved. In the first case the page keeps the old result, in the second it shows the
// new one.
TEST_F(DiarySessionRulesTest, GradingFailuresKeepTheTakeAndTheLastEvaluation)
{
    AppState &app = makeApp();
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();
    const std::optional<DiaryEvaluation> first = session->evaluation();
    const qint64 revision = app.historyRevision();

    // The server fails: the old evaluation stays.
    server.enqueue(Reply::plain(500, "{\"error\":\"boom\"}"));
    runTask(session->score());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(DiaryTake::scoreFailedPrefix));
    EXPECT_TRUE(session->message()->endsWith(DiaryTake::scoreFailedSuffix));
    // The status code must reach the message, so that the learner can tell a server error from
    // other failures.
    EXPECT_TRUE(session->message()->contains(QStringLiteral("500"))) << session->message()->toStdString();
    EXPECT_EQ(session->evaluation(), first);
    EXPECT_EQ(app.historyRevision(), revision);

    // "llm.json" cannot be written: the new grading shows, "meta.json" keeps
    // the old scores, the entry its old metadata.
    QFile::remove(QDir(entry.directory).filePath("llm.json"));
    // Only "llm.json" is blocked. "meta.json" could be written, so if it stays unchanged the
    // session gave up on it because of the failed file.
    ASSERT_TRUE(QDir(entry.directory).mkdir(QStringLiteral("llm.json")));
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(40, 50, 60)))));
    runTask(session->score());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(DiaryTake::scoreFailedPrefix));
    // The page shows 40 from the new reply while the metadata keeps 80 from the first grading.
    // That difference lasts until a later grading is saved.
    EXPECT_EQ(session->evaluation()->coverage, 40);
    EXPECT_EQ(session->entry(), entry);
    EXPECT_EQ(metaOnDisk(entry), entry.meta);
    EXPECT_EQ(metaOnDisk(entry).subScores.value(QStringLiteral("覆盖度")), 80);
    EXPECT_EQ(app.historyRevision(), revision);
}

// Grading, polishing and the report each have their own message. A missing profile must not cost
// the learner the take, which is saved before the grading is tried.
TEST_F(DiarySessionRulesTest, WithoutAProfileEveryStepSaysWhereToConfigureOne)
{
    AppState &app = makeApp(false);
    const qint64 revision = app.historyRevision();
    auto session = makeSession();
    session->setWork(QStringLiteral("例会"));
    fullTake(*session);
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    EXPECT_EQ(session->message(), DiaryTake::noScoreProfileMessage);
    EXPECT_EQ(session->transcript(), kDiaryTranscript);
    EXPECT_FALSE(session->evaluation().has_value());
    const RecordEntry entry = *session->entry();
    EXPECT_EQ(textOnDisk(entry, "transcript.txt"), kDiaryTranscript);
    EXPECT_EQ(metaOnDisk(entry).durationSeconds, kDiarySeconds);
    // Nothing was graded, so there must be no result file that could later be read as an
    // evaluation.
    EXPECT_FALSE(fileExists(entry, "llm.json"));

    runTask(session->polish());
    EXPECT_EQ(session->message(), DiaryTake::noPolishProfileMessage);
    EXPECT_FALSE(session->isPolishing());
    runTask(session->analyze());
    EXPECT_EQ(session->message(), DiaryTake::noReportProfileMessage);
    EXPECT_FALSE(session->isReporting());
    // The missing profile is noticed before anything is sent, in all three steps.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(app.historyRevision(), revision + 1); // the take only
}

// Goes through an empty polish, a failed polish after a good one, a report without JSON, and
// finally operations that are refused while a polish runs. Each part builds on the state the one
// before it left.
TEST_F(DiarySessionRulesTest, PolishingAndTheReportFailWithoutLosingWhatWasThere)
{
    makeApp(true, true);
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();

    // Only white space comes back.
    server.enqueue(Reply::plain(200, completion(QStringLiteral(" \n\t "))));
    runTask(session->polish());
    EXPECT_EQ(session->message(), DiaryTake::emptyPolishMessage);
    EXPECT_EQ(session->polished(), std::nullopt);
    // An empty result must not create a file, because reopening the attempt would then show a
    // polished text that does not exist.
    EXPECT_FALSE(fileExists(entry, "polished.txt"));

    server.enqueue(Reply::plain(200, completion(QStringLiteral("润色后的文字。"))));
    runTask(session->polish());
    EXPECT_EQ(session->polished(), QStringLiteral("润色后的文字。"));
    server.enqueue(Reply::plain(502, "bad gateway"));
    runTask(session->polish());
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(DiaryTake::polishFailedPrefix));
    // The good version stays both on the page and, as the next check shows, on disk. A failed
    // polish may not clear it first.
    EXPECT_EQ(session->polished(), QStringLiteral("润色后的文字。"));
    EXPECT_EQ(textOnDisk(entry, "polished.txt"), QStringLiteral("润色后的文字。"));

    // The report streams a piece and then no JSON: the draft stays, twice
    // asked, and no report is saved.
    server.enqueue(Reply::events({Step::send(deltaEvent(QStringLiteral("我先想想"))), Step::send("data: [DONE]\n\n")}));
    // The second of two replies: when the first has no JSON in it, analyze() asks once more. With
    // only one reply queued the second request would go unanswered.
    server.enqueue(
        Reply::events({Step::send(deltaEvent(QStringLiteral("还是没有结果"))), Step::send("data: [DONE]\n\n")}));
    runTask(session->analyze());
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(DiaryTake::reportFailedPrefix)) << session->message()->toStdString();
    // Waits because the draft can reach the page after the task has ended. The text is that of the
    // second reply alone, so the first draft was dropped before the second request.
    EXPECT_TRUE(waitUntil([&] { return session->reportDraft() == QStringLiteral("还是没有结果"); }))
        << session->reportDraft().toStdString();
    EXPECT_FALSE(session->report().has_value());
    EXPECT_FALSE(fileExists(entry, "report.json"));
    EXPECT_FALSE(session->isReporting());

    // While a polish runs, the report, re-recognition and retry do nothing.
    Reply held;
    // The reply is held back at gate 2, which keeps the polish unfinished for as long as the test
    // needs.
    held.body = {Step::waitFor(2), Step::send(completion(QStringLiteral("新版本。")))};
    server.enqueue(held);
    const size_t asked = server.requests().size();
    // A QCoro task starts running when it is called, up to its first suspension. The session is
    // therefore busy on the next line although nobody has awaited the task yet.
    QCoro::Task<void> polishing = session->polish();
    EXPECT_TRUE(session->isBusy());
    runTask(session->analyze());
    runTask(session->retranscribe());
    runTask(session->retry());
    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(session->isTranscribing());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    // Opening even the same attempt is refused: the running polish still has a result to deliver
    // to this page.
    EXPECT_FALSE(session->open(entry));
    // The gate must be open before the task is awaited, otherwise runTask would wait for a reply
    // that cannot come.
    server.open(2);
    runTask(std::move(polishing));
    // Just one more request, the polish itself. The calls made meanwhile were dropped and not
    // queued for later.
    EXPECT_EQ(server.requests().size(), asked + 1);
    EXPECT_EQ(session->polished(), QStringLiteral("新版本。"));
}

// Each kind of bad reply has to end at its own limit and with its own message. Afterwards a good
// server must succeed on the same session, which shows that no failure left it stuck.
TEST_F(DiarySessionRulesTest, RepliesThatNeverEndDripOrNeverComeFailWithTheirMessageAndKeepTheTake)
{
    // Short enough to keep the test quick, long enough that a loaded machine
    // never mistakes a body that is still coming for a silent server: the
    // endless bodies end at the size limit well before the exchange limit,
    // the drip ends at the exchange limit well before its idle time-out, and
    // no streamed case relies on the idle time-out at all.
    h.chatLimits.plain = std::chrono::milliseconds(2000);
    h.chatLimits.stream = std::chrono::milliseconds(30'000);
    // With nothing added per token the exchange limit is a flat 4000 ms, which is the four seconds
    // that the dripping case expects in its message.
    h.chatLimits.exchangeBase = std::chrono::milliseconds(4000);
    h.chatLimits.exchangePerToken = std::chrono::milliseconds(0);
    // 262144 bytes, reached by the endless body after about 64 blocks of 4096 bytes.
    h.chatLimits.replyBytes = 256 * 1024;
    makeApp(true, true);
    auto session = gradedTake();
    const RecordEntry entry = *session->entry();
    const std::optional<DiaryEvaluation> first = session->evaluation();
    // Listed after the grading, so "llm.json" is part of it. The same list is expected after all
    // the failures: nothing lost, nothing left over.
    const QStringList files = QDir(entry.directory).entryList(QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("llm.json")));

    // An opened JSON string that is never closed. Whatever follows, the body cannot be taken for a
    // complete reply.
    const QByteArray opening = "{\"choices\":[{\"message\":{\"content\":\"";
    Reply endless;
    endless.body = {Step::send(opening), Step::endless(QByteArray(4096, 'x'))};
    Reply dripping;
    // One byte every 20 ms gives about 200 bytes in the 4 seconds allowed. The size limit stays
    // far off and the gaps are much shorter than the 2000 ms idle limit, so only the exchange
    // limit can end it.
    dripping.body = {Step::send(opening), Step::endless("x", std::chrono::milliseconds(20))};
    const struct {
        const char *name;
        Reply reply;
        QString description;
    } cases[] = {
        {"a body that never ends", endless, LLMError::replyTooLarge(256 * 1024).message()},
        {"a body that drips", dripping, LLMError::replyTooSlow(std::chrono::seconds(4)).message()},
        {"no answer at all", Reply::silent(), QStringLiteral("请求超时。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        runTask(session->score());
        EXPECT_EQ(session->phase(), DiaryPhase::done);
        EXPECT_EQ(session->message(), DiaryTake::scoreFailedMessage(c.description));
        // The error texts end with a full stop of their own, so the line must not add a second one
        // when it joins them to the sentence that follows.
        EXPECT_FALSE(session->message()->contains(QStringLiteral("。。")));
        EXPECT_EQ(session->evaluation(), first);
    }
    EXPECT_EQ(session->message(), QStringLiteral("LLM 打分失败：请求超时。录音与转写已保存，可以重新打分"));

    // A report that streams for ever ends at the size limit; one whose
    // connection is cut inside an event ends with the transport's message
    // and its draft stops where the text stopped.
    server.enqueue(Reply::events({Step::endless(deltaEvent(QStringLiteral("一直在写")))}));
    // Every event is valid here, and the reply is still cut off: the size limit holds for streamed
    // replies as well as for plain ones.
    runTask(session->analyze());
    EXPECT_EQ(session->message(), DiaryTake::reportFailedPrefix + LLMError::replyTooLarge(256 * 1024).message());
    EXPECT_FALSE(session->isReporting());
    // The second piece stops inside a JSON string and also inside a character, since the byte e5
    // opens a sequence of three and only two are sent. Neither the half event nor the half
    // character may show up in the draft.
    Reply cut = Reply::events({Step::send(deltaEvent(QStringLiteral("写到一半"))),
                               Step::send("data: {\"choices\":[{\"delta\":{\"content\":\"\xe5\x90"), Step::drop()});
    cut.chunked = false;
    server.enqueue(cut);
    runTask(session->analyze());
    EXPECT_EQ(session->message(), DiaryTake::reportFailedPrefix + QStringLiteral("网络连接已中断。"));
    EXPECT_TRUE(waitUntil([&] { return session->reportDraft() == QStringLiteral("写到一半"); }))
        << session->reportDraft().toStdString();
    // Delivers updates that may still be queued, so that a late fragment of the cut event would be
    // caught by the next check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(session->reportDraft(), QStringLiteral("写到一半"));
    EXPECT_FALSE(session->report().has_value());

    // The attempt and its files are all still there, and a sound server
    // grades and reports on it again.
    EXPECT_EQ(QDir(entry.directory).entryList(QDir::Files), files);
    EXPECT_EQ(textOnDisk(entry, "transcript.txt"), kDiaryTranscript);
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(40, 50, 60)))));
    runTask(session->score());
    // Success has to clear the failure message left by the analysis before it.
    EXPECT_EQ(session->message(), std::nullopt);
    ASSERT_TRUE(session->evaluation().has_value());
    EXPECT_EQ(session->evaluation()->coverage, 40);
    server.enqueue(Reply::events({Step::send(deltaEvent(compact(reportReply()))), Step::send("data: [DONE]\n\n")}));
    runTask(session->analyze());
    EXPECT_EQ(session->message(), std::nullopt);
    EXPECT_TRUE(session->report().has_value());
    EXPECT_TRUE(fileExists(entry, "report.json"));
}

// A page in phase writing refuses another attempt while it holds notes or a topic, whereas a page
// in phase done may be replaced freely. The graded take of one session serves as the record that a
// second one tries to open.
TEST_F(DiarySessionRulesTest, OpenNeverOverwritesUnfinishedWork)
{
    AppState &app = makeApp();
    auto session = gradedTake();
    const RecordEntry graded = *session->entry();

    auto page = makeSession();
    // Another module's record.
    RecordMeta retellMeta = graded.meta;
    // Only the module differs from a record that opens without trouble, so the refusal can have no
    // other cause.
    retellMeta.module = ModuleKind::retell;
    EXPECT_FALSE(page->open(RecordEntry(retellMeta, graded.directory)));
    // Unsaved notes, or a topic, on the page.
    page->setWork(QStringLiteral("还没说的笔记"));
    EXPECT_FALSE(page->open(graded));
    // Notes of white space do not count as unsaved work, which leaves the topic as the only reason
    // for the next refusal.
    page->setWork(QStringLiteral(" \n"));
    page->setTopic(QStringLiteral("我的家乡"));
    EXPECT_FALSE(page->open(graded));
    page->setTopic(QString());
    EXPECT_EQ(page->phase(), DiaryPhase::writing);

    // An old record without mode and without any result file opens as a diary.
    const HistoryStore store(app.userURL());
    RecordEntry old = store.create(ModuleKind::diary, QDateTime(QDate(2025, 1, 2), QTime(8, 0), QTimeZone::utc()));
    old.meta.durationSeconds = 4;
    store.save(old.meta, old.directory);
    // The transcript is the only text file of this record. Notes, evaluation, polish and report
    // are all absent and must open as empty.
    store.saveText(QStringLiteral("旧的转写"), QStringLiteral("transcript.txt"), old);
    // Set to something other than diary first, so that the check below shows open() choosing the
    // mode and not merely leaving it as it was.
    page->setMode(SpeakMode::report);
    ASSERT_TRUE(page->open(old));
    EXPECT_EQ(page->phase(), DiaryPhase::done);
    EXPECT_EQ(page->mode(), SpeakMode::diary);
    EXPECT_EQ(page->transcript(), QStringLiteral("旧的转写"));
    // The metrics are worked out on opening, from the transcript and the stored length of 4
    // seconds.
    EXPECT_EQ(page->metrics(), SpeechMetrics(QStringLiteral("旧的转写"), 4));
    // The white space left on the page is replaced as well, although the record has no notes to
    // put there.
    EXPECT_EQ(page->work(), QString());
    EXPECT_FALSE(page->evaluation().has_value());
    EXPECT_FALSE(page->polished().has_value());
    EXPECT_FALSE(page->report().has_value());

    // From done, another attempt replaces the result.
    ASSERT_TRUE(page->open(graded));
    // One side was read from disk and the other is still in the memory of the session that graded
    // it, so equality shows that saving and loading lose nothing.
    EXPECT_EQ(page->evaluation(), session->evaluation());
    EXPECT_EQ(page->work(), QStringLiteral("例会、测试报告"));

    // startNew clears the page and keeps the mode.
    page->setMode(SpeakMode::intro);
    EXPECT_TRUE(page->startNew());
    EXPECT_EQ(page->phase(), DiaryPhase::writing);
    EXPECT_EQ(page->mode(), SpeakMode::intro);
    EXPECT_EQ(page->work(), QString());
    EXPECT_FALSE(page->entry().has_value());
    EXPECT_EQ(page->transcript(), QString());
}

// retry() goes straight from a finished take into the next recording. It must create a folder of
// its own, because the first attempt stays in the history for comparison.
TEST_F(DiarySessionRulesTest, RetryRecordsANewAttemptWithTheSameNotes)
{
    AppState &app = makeApp();
    auto session = gradedTake();
    const RecordEntry first = *session->entry();
    runTask(session->retry());
    ASSERT_EQ(session->phase(), DiaryPhase::recording);
    EXPECT_FALSE(session->evaluation().has_value());
    EXPECT_EQ(session->work(), QStringLiteral("例会、测试报告"));
    ASSERT_TRUE(h.playAll());
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(60, 60, 60)))));
    runTask(session->stop());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_NE(session->entry()->directory, first.directory);
    // The retry was graded with 60 and the first attempt with 80, so an evaluation left over from
    // before would be noticed.
    EXPECT_EQ(session->evaluation()->coverage, 60);
    // The first attempt stays in the history untouched.
    EXPECT_EQ(metaOnDisk(first), first.meta);
    // Both attempts are found under the key of the first one, so a retry with unchanged notes is
    // grouped with the take it repeats.
    EXPECT_EQ(HistoryStore(app.userURL()).diaryRecords(*first.meta.diaryCompareKey()).size(), 2);
}

// A take whose save failed stays in memory, and every later operation first tries to save it
// again. The test follows it through repeated failure, a successful save with grading, and a
// re-recognition.
TEST_F(DiarySessionRulesTest, AnUnsavedTakeIsSavedBeforeItIsGradedAndItsGradingSurvivesReRecognition)
{
    AppState &app = makeApp();
    auto session = makeSession();
    session->setWork(QStringLiteral("例会"));
    h.capture.playTo(0);
    runTask(session->start());
    const RecordEntry started = *session->entry();
    const QString blocker = QDir(started.directory).filePath(QStringLiteral("transcript.txt"));
    // The folder is empty, so removing it later with rmdir is enough to make the transcript
    // writable again.
    ASSERT_TRUE(QDir().mkdir(blocker));
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->endsWith(DiaryTake::unsavedNote)) << session->message()->toStdString();
    const QString compareKey = *session->entry()->meta.diaryCompareKey();
    const HistoryStore store(app.userURL());
    // Not listed yet: a take enters the history only once its files have been saved.
    EXPECT_TRUE(store.diaryRecords(compareKey).isEmpty());

    // Still failing: nothing is graded, polished, analysed or recognised again.
    const qint64 revision = app.historyRevision();
    runTask(session->score());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    runTask(session->polish());
    runTask(session->analyze());
    runTask(session->retranscribe());
    // The attempts that failed at saving must not leave any of the busy flags set, or the page
    // could not be used again.
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix)) << session->message()->toStdString();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(session->evaluation().has_value());
    EXPECT_TRUE(store.diaryRecords(compareKey).isEmpty());
    EXPECT_EQ(app.historyRevision(), revision);

    // Mended: "重新评价" saves every file of the take, lists it, then grades it.
    ASSERT_TRUE(QDir().rmdir(blocker));
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply()))));
    // One call does it all in order: it saves the files, makes the take visible in the history and
    // then sends the grading request.
    runTask(session->score());
    EXPECT_EQ(session->phase(), DiaryPhase::done);
    EXPECT_FALSE(session->message().has_value());
    ASSERT_TRUE(session->evaluation().has_value());
    // The notes are checked as well as the transcript, since the later save has to write all files
    // of the take and not only the one that had failed.
    EXPECT_EQ(textOnDisk(started, "work.txt"), QStringLiteral("例会"));
    EXPECT_EQ(textOnDisk(started, "transcript.txt"), kDiaryTranscript);
    EXPECT_FALSE(fileExists(started, HistoryStore::unfinishedMarker));
    const QList<RecordEntry> listed = store.diaryRecords(compareKey);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().meta.durationSeconds, kDiarySeconds);
    EXPECT_EQ(listed.front().meta.totalScore, session->evaluation()->total);
    // The entry in memory must match the listed one, because re-recognition writes its metadata
    // from it. An outdated entry would erase the scores.
    EXPECT_EQ(session->entry()->meta, listed.front().meta);

    // Recognised again afterwards: the grading stays in "meta.json".
    const QStringList again{QStringLiteral("明天上午继续开会讨论"), QStringLiteral("然后写周报")};
    h.recognition.setScript(RecognitionScript::reading(again, 0.2, 0.2));
    runTask(session->retranscribe());
    EXPECT_EQ(session->message(), DiaryTake::retranscribedMessage(SessionEnvironment::streamingModelName));
    EXPECT_EQ(metaOnDisk(started).totalScore, listed.front().meta.totalScore);
    EXPECT_EQ(metaOnDisk(started).subScores, listed.front().meta.subScores);
}

// startNew() is the last chance to save, as the page forgets the take afterwards. It returns true
// in both rounds: a save that fails again may not trap the learner on the page.
TEST_F(DiarySessionRulesTest, AnUnsavedTakeLeftBehindIsSavedIfItCanBeAndOtherwiseKeptWhereItIs)
{
    AppState &app = makeApp();
    for (const bool mended : {true, false}) {
        SCOPED_TRACE(mended ? "mended" : "still failing");
        auto session = makeSession();
        session->setWork(QStringLiteral("例会"));
        h.capture.playTo(0);
        runTask(session->start());
        const RecordEntry started = *session->entry();
        const QString blocker = QDir(started.directory).filePath(QStringLiteral("transcript.txt"));
        ASSERT_TRUE(QDir().mkdir(blocker));
        ASSERT_TRUE(h.playAll());
        runTask(session->stop());
        ASSERT_TRUE(session->message().has_value());
        ASSERT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix));
        const QString compareKey = *session->entry()->meta.diaryCompareKey();
        if (mended) {
            ASSERT_TRUE(QDir().rmdir(blocker));
        }
        // Read after the failed stop, so that a change of one can only come from the save inside
        // startNew().
        const qint64 revision = app.historyRevision();

        ASSERT_TRUE(session->startNew());
        const QList<RecordEntry> listed = HistoryStore(app.userURL()).diaryRecords(compareKey);
        // Looks for the folder and not for a number of entries, because the take saved in the
        // first round may be listed under the same key in the second.
        const bool isListed = std::any_of(listed.cbegin(), listed.cend(),
                                          [&](const RecordEntry &e) { return e.directory == started.directory; });
        if (mended) {
            EXPECT_TRUE(isListed);
            EXPECT_EQ(textOnDisk(started, "transcript.txt"), kDiaryTranscript);
            EXPECT_EQ(app.historyRevision(), revision + 1);
        } else {
            // The second failure deletes nothing: the recording stays, the
            // learner hears where, and the next start finds it.
            EXPECT_FALSE(isListed);
            expectLeftUnsaved(app, started);
            EXPECT_EQ(app.historyRevision(), revision);
        }
        // The app is shared by both rounds, so an error reported in one must not be taken for a
        // result of the next.
        app.setLastError(std::nullopt);
    }
}

// Mode, topic and style are changed in the middle of a recording. What the take started with must
// decide its metadata, its files, the prompt and what the page shows at the end.
TEST_F(DiarySessionRulesTest, AModeChangedDuringATakeChangesNeitherItsFilesNorItsGrading)
{
    const QString work = QStringLiteral("例会、测试报告");
    const QString topic = QStringLiteral("我的周末计划");
    struct Case {
        SpeakMode started;
        SpeakMode switchedTo;
    };
    // Diary and topic are switched in both directions because they differ in what is saved and
    // graded. The third case stays among the modes graded on notes and changes the style too.
    const Case cases[] = {{SpeakMode::diary, SpeakMode::topic},
                          {SpeakMode::topic, SpeakMode::diary},
                          {SpeakMode::intro, SpeakMode::report}};
    makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(speakMode::rawValue(c.started).toStdString());
        auto session = makeSession();
        session->setWork(work);
        session->setTopic(topic);
        session->setMode(c.started);
        session->setIntroStyle(SpeakStyle::introInterview);
        h.capture.playTo(0);
        runTask(session->start());
        ASSERT_EQ(session->phase(), DiaryPhase::recording);
        // Taken while recording, so that the files are looked up in the folder of this take
        // whatever the page is changed to afterwards.
        const RecordEntry started = *session->entry();
        session->setMode(c.switchedTo);
        session->setTopic(QStringLiteral("另一个题目"));
        session->setIntroStyle(SpeakStyle::introNormal);

        // The server is shared by the cases, so each one compares with the number of requests made
        // before it.
        const size_t before = server.requests().size();
        server.enqueue(Reply::plain(200, completion(compact(evaluationReply()))));
        ASSERT_TRUE(h.playAll());
        runTask(session->stop());
        ASSERT_EQ(session->phase(), DiaryPhase::done);
        ASSERT_FALSE(session->message().has_value()) << session->message()->toStdString();

        // The files and the page agree with the mode the take started in.
        const RecordMeta meta = metaOnDisk(started);
        EXPECT_EQ(meta.speakMode, c.started);
        // The notes are filled in for every case, yet a topic talk writes no "work.txt": they are
        // not part of that mode.
        EXPECT_EQ(fileExists(started, "work.txt"), c.started != SpeakMode::topic);
        EXPECT_EQ(session->mode(), c.started);
        // The style set during the take is discarded in the end, and the page returns to the one
        // stored with the record.
        EXPECT_EQ(session->style(), meta.speakStyle);
        if (c.started == SpeakMode::topic) {
            EXPECT_EQ(session->topic(), topic);
        }
        // And so does the grading: a topic talk is graded on its topic, the
        // other modes on the notes.
        ASSERT_EQ(server.requests().size(), before + 1);
        const PromptPair prompt = sentPrompt(server.requests().back());
        // System and user text are searched together, so the check holds wherever the template
        // places the material.
        EXPECT_TRUE((prompt.system + prompt.user).contains(c.started == SpeakMode::topic ? topic : work));
        // The stored hash must be that of the template for the starting mode and the stored style,
        // or the record would name a prompt other than the one it was graded with.
        EXPECT_EQ(meta.promptHash, LLMJSON::fingerprint(DiaryTake::gradingTemplate(
                                       c.started, meta.speakStyle, h.app().config()[ModuleKind::diary].prompt)));
    }
}

// The recognition itself succeeds and only the save fails. Page, transcript file and metrics must
// then show one and the same text, whichever of the two it is.
TEST_F(DiarySessionRulesTest, AFailedReRecognitionLeavesThePageShowingWhatTheFilesHold)
{
    // Ten characters are just enough speech, so the failure comes from saving and not from the
    // limit.
    const QString shorter = QStringLiteral("明天上午继续开会讨论");
    struct Case {
        const char *name;
        bool metaRefused; // "meta.json" is a folder
        // Tells which text file and page are expected to hold after the failure: the new one if
        // true, the old one if false.
        bool newTextStays;
    };
    const Case cases[] = {{"metadata refused, old transcript back", true, false}};
    makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, because the shorter script below would otherwise still be in
        // place when the next take is recorded.
        h.recognition.setScript(RecognitionScript::reading(kDiarySentences, 0.2, 0.2));
        auto session = gradedTake();
        const RecordEntry entry = *session->entry();
        const QString metaFile = QDir(entry.directory).filePath(QStringLiteral("meta.json"));
        // Guards the test data: the new text must take fewer bytes than the old one, so that a
        // file overwritten only in part would differ from both.
        ASSERT_LT(shorter.toUtf8().size(), kDiaryTranscript.toUtf8().size());

        h.recognition.setScript(RecognitionScript::reading({shorter}));
        // Blocked only after the grading, which had to write the metadata itself. "transcript.txt"
        // stays writable, so the new text can reach the disk before the metadata is refused.
        ASSERT_TRUE(QFile::remove(metaFile));
        ASSERT_TRUE(QDir().mkdir(metaFile));
        runTask(session->retranscribe());

        EXPECT_FALSE(session->isTranscribing());
        ASSERT_TRUE(session->message().has_value());
        EXPECT_TRUE(session->message()->startsWith(DiaryTake::retranscribeFailedPrefix))
            << session->message()->toStdString();
        const QString expected = c.newTextStays ? shorter : kDiaryTranscript;
        EXPECT_EQ(textOnDisk(entry, "transcript.txt"), expected);
        EXPECT_EQ(session->transcript(), expected);
        EXPECT_EQ(session->liveText(), expected);
        EXPECT_EQ(session->metrics(), SpeechMetrics(expected, kDiarySeconds));
        // The entry must not take over the metadata that could not be written, or a later save
        // would record a recognition whose transcript was not kept.
        EXPECT_EQ(session->entry(), entry);
    }
}
