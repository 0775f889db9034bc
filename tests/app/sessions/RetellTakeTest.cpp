// Whole retell attempts against the fake chat server: a passage handed over
// from a read-aloud attempt, the take recorded through the real recorder,
// kept and saved, graded by the model, and analysed with the report streamed
// in fragment by fragment; the brief mode, missing configuration and server errors.
#include "RetellFixture.h"

#include "config/DefaultPrompts.h"
#include "evaluation/PromptRender.h"
#include "evaluation/RetellScorer.h"
#include "llm/LLMJSON.h"
#include "scoring/Lexicon.h"
#include "sessions/RetellTake.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace lark;
using namespace lark::test;
using RetellPhase = RetellSession::Phase;

namespace {
using RetellTakeTest = RetellFixture;
} // namespace

// The order of calls matters here. The source is pending before onAppear(), the reply is queued
// before the request that takes it, and each gate is opened only after the previous draft has been
// seen. The saved folder from the first half is what the analysis and the reopened session work
// on.
TEST_F(RetellTakeTest, HandedOverPassageIsRecordedGradedAndAnalysedAsItStreams)
{
    // With streaming on, the analysis reply is read as fragments; the request's "stream" flag is
    // checked near the end.
    AppState &app = makeApp(/*stream=*/true);
    auto session = makeSession();
    QList<RetellPhase> phases;
    // Observing starts before onAppear(), so the change to ready caused by the handover is the
    // first phase in the list.
    observe(session.get(), session.get(), [&](RetellSession::Field field) {
        if (field == RetellSession::Field::Phase)
            phases.append(session->phase());
    });

    // The read-aloud page hands its attempt over; the page appears.
    const RetellSource handed{QStringLiteral("2026-12-17T05-00-00_readAloud"), retellNews()};
    app.setPendingRetell(handed);
    // Appearing takes the pending source out of the app state, so a page that appears later does
    // not pick up the same passage again.
    session->onAppear();
    EXPECT_FALSE(app.pendingRetell().has_value());
    EXPECT_EQ(session->source(), handed);
    EXPECT_EQ(session->phase(), RetellPhase::ready);

    // Read just before the take, so the difference afterwards counts only what this take changed
    // in the history.
    const qint64 revision = app.historyRevision();
    // Grading follows the end of the recording without another call from the test, so its reply
    // has to be waiting already.
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    // The whole list is compared, so a skipped, repeated or swapped phase fails even though the
    // session ends in done.
    EXPECT_EQ(phases, (QList<RetellPhase>{RetellPhase::ready, RetellPhase::preparing, RetellPhase::recording,
                                          RetellPhase::scoring, RetellPhase::done}));
    // The text after << is built only when the check fails, which is exactly when the message
    // holds a value to read.
    EXPECT_FALSE(session->message().has_value()) << session->message()->toStdString();
    const QString transcript = QStringLiteral("今天天气很好\n我们去公园散步");
    EXPECT_EQ(session->transcript(), transcript);
    EXPECT_EQ(session->liveText(), transcript);
    ASSERT_TRUE(session->metrics().has_value());
    // The metrics are those of the joined transcript over 5.0 seconds, the same length that the
    // metadata stores as the duration.
    EXPECT_EQ(*session->metrics(), SpeechMetrics(transcript, 5.0));
    ASSERT_TRUE(session->evaluation().has_value());
    EXPECT_DOUBLE_EQ(session->evaluation()->coverage, 90);
    EXPECT_EQ(app.historyRevision(), revision + 2); // saved, then graded

    // One grading request with the passage and the transcript in it.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(userMessage(0).contains(kRetellPassage));
    EXPECT_TRUE(userMessage(0).contains(QStringLiteral("我们去公园散步")));

    // On disk: the take, its metadata with the scores, and "llm.json".
    ASSERT_TRUE(session->entry().has_value());
    // A copy of the entry as it stands after grading; its folder is used again for the report
    // checks below.
    const RecordEntry entry = *session->entry();
    const QDir folder(entry.directory);
    EXPECT_TRUE(folder.exists(QStringLiteral("audio.m4a")));
    EXPECT_EQ(readBytes(folder.filePath(QStringLiteral("transcript.txt"))), transcript.toUtf8());
    const RecordMeta meta = metaOnDisk(entry);
    // Comparing the whole metadata shows that the scores added by grading reached both the file
    // and the entry in memory.
    EXPECT_EQ(meta, entry.meta);
    EXPECT_EQ(meta.module, ModuleKind::retell);
    EXPECT_EQ(meta.parentID, handed.parentID);
    EXPECT_EQ(meta.source, handed.source);
    EXPECT_EQ(meta.retellMode, RetellMode::normal);
    EXPECT_EQ(meta.durationSeconds, 5.0);
    EXPECT_EQ(meta.asrModel, SessionEnvironment::streamingModelName);
    EXPECT_EQ(meta.totalScore, session->evaluation()->total);
    EXPECT_EQ(meta.subScores, session->evaluation()->subScores());
    // The list comparison checks the order of the keys too, so the sub-scores have to come back
    // from disk in this order.
    EXPECT_EQ(meta.subScores.keys(), (QList<QString>{QStringLiteral("准确度"), QStringLiteral("流利度"),
                                                     QStringLiteral("表达"), QStringLiteral("覆盖度")}));
    EXPECT_EQ(meta.llmModel, QString("grader-model"));
    ASSERT_TRUE(meta.promptHash.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(*meta.promptHash).hasMatch());
    // The hash is taken from the template, not from the prompt filled with passage and transcript,
    // so attempts graded with the same template share it.
    EXPECT_EQ(meta.promptHash, LLMJSON::fingerprint(DefaultPrompts::retell()));
    const QJsonObject llm = QJsonDocument::fromJson(readBytes(folder.filePath(QStringLiteral("llm.json")))).object();
    // The file holds the evaluation in a form that fromJson() turns back into an equal value.
    EXPECT_EQ(RetellEvaluation::fromJson(llm), *session->evaluation());
    EXPECT_EQ(records().size(), 1);

    // The analysis streams: every fragment shows on its own before the next one
    // is even sent.
    const QString reply = speechReportReply();
    // Integer division may leave a remainder, which the last fragment takes up: 100 characters
    // would be cut into 33, 33 and 34. Joined, the three are always the full reply.
    const qsizetype third = reply.size() / 3;
    const QStringList fragments{reply.left(third), reply.mid(third, third), reply.mid(2 * third)};
    // The first fragment arrives with no gate opened; open(1) and open(2) below let out the second
    // and the third.
    server.enqueue(gatedStream(fragments));
    // Kept to show later that writing a report leaves the metadata file unchanged byte for byte.
    const QByteArray metaBefore = readBytes(folder.filePath(QStringLiteral("meta.json")));
    QStringList drafts;
    observe(session.get(), session.get(), [&](RetellSession::Field field) {
        // Empty drafts are skipped, so clearing the draft does not count as a fragment shown.
        if (field == RetellSession::Field::ReportDraft && !session->reportDraft().isEmpty())
            drafts.append(session->reportDraft());
    });
    // A QCoro task runs at once up to its first suspension, so the session is already reporting
    // when this call returns, before any event is handled.
    QCoro::Task<void> analysing = session->analyze();
    EXPECT_TRUE(session->isReporting());
    // The draft must equal the first fragment alone. No report may exist yet, as the JSON is still
    // incomplete.
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == fragments[0]; }));
    EXPECT_TRUE(session->isReporting());
    EXPECT_FALSE(session->report().has_value());
    server.open(1);
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == fragments[0] + fragments[1]; }));
    server.open(2);
    runTask(std::move(analysing));
    // Drafts are delivered through the event loop, so the end of the task is not taken as proof
    // that the last one has arrived.
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == reply; }));
    // Three entries, each the text so far and not just the new piece. None is merged with the
    // next, because each was awaited before its successor was let out.
    EXPECT_EQ(drafts, (QStringList{fragments[0], fragments[0] + fragments[1], reply}));
    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(session->message().has_value());
    ASSERT_TRUE(session->report().has_value());
    EXPECT_FALSE(session->briefReport().has_value());
    EXPECT_EQ(session->report()->focus, QStringLiteral("多用连接词"));
    const QJsonObject saved =
        QJsonDocument::fromJson(readBytes(folder.filePath(QStringLiteral("report.json")))).object();
    EXPECT_EQ(SpeechReport::fromJson(saved), *session->report());
    EXPECT_EQ(readBytes(folder.filePath(QStringLiteral("meta.json"))), metaBefore);
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_FALSE(server.gateTimedOut());

    // The analysis request went out with the material label and the passage.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].json()[QStringLiteral("stream")].toBool());
    EXPECT_TRUE(userMessage(1).contains(kRetellPassage));

    // Reopened in a fresh session, the attempt shows again as it was.
    auto other = makeSession();
    // The fresh session has recorded nothing, so all it shows below comes from the entry and its
    // folder, including the report written after grading.
    ASSERT_TRUE(other->open(*session->entry()));
    EXPECT_EQ(other->phase(), RetellPhase::done);
    EXPECT_EQ(other->mode(), RetellMode::normal);
    EXPECT_EQ(other->transcript(), transcript);
    EXPECT_EQ(other->metrics(), session->metrics());
    EXPECT_EQ(other->evaluation(), session->evaluation());
    EXPECT_EQ(other->report(), session->report());
    EXPECT_EQ(other->source(), handed);
}

// A take is kept only with enough Chinese characters: two in brief mode, ten in normal mode.
// Spaces, digits and Latin letters do not count towards either limit. The second half covers a
// mode changed while recording and the brief form of the report.
TEST_F(RetellTakeTest, BriefModeKeepsTwoCharactersGradesWithItsTemplateAndWritesTheBriefReport)
{
    makeApp(/*stream=*/false);
    struct Case {
        const char *name;
        RetellMode mode;
        QString heard;
        bool kept;
    };
    // The cases sit on both sides of each limit. "公 123 ok" has one counted character against two;
    // "今天天气很好我们去 ok 42" has nine against ten, and one more character makes the last case pass.
    const Case cases[] = {
        {"brief, two characters", RetellMode::brief, QStringLiteral("公园"), true},
        {"brief, one character and digits", RetellMode::brief, QStringLiteral("公 123 ok"), false},
        {"normal, nine characters and Latin letters", RetellMode::normal, QStringLiteral("今天天气很好我们去 ok 42"),
         false},
        {"normal, ten characters", RetellMode::normal, QStringLiteral("今天天气很好我们去公"), true},
    };
    // One session runs every case, so begin() also has to clear what the case before it left, such
    // as a refusal message or an entry.
    auto session = sessionOn();
    size_t requests = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.recognition.setScript(RecognitionScript::reading({c.heard}));
        session->setMode(c.mode);
        // Starting over with the same passage keeps the mode set one line above, as the saved
        // metadata shows below.
        ASSERT_TRUE(session->begin(*session->source()));
        // A refused take sends no request. A reply queued for it would stay behind and be used up
        // by a later case.
        if (c.kept)
            server.enqueue(plainReply(gradeReply()));
        take(*session);
        if (!c.kept) {
            // A refusal returns to ready instead of done, with no entry, so the passage can be
            // recorded again.
            EXPECT_EQ(session->phase(), RetellPhase::ready);
            EXPECT_EQ(session->message(), RetellTake::tooLittleSpeechMessage);
            EXPECT_FALSE(session->entry().has_value());
            EXPECT_FALSE(session->liveText().isEmpty()); // the refused take stays on screen
            continue;
        }
        ++requests;
        // Cases one and four are graded, so the count is 1 and then 2. A request sent by either
        // refused take between them would make it too high.
        ASSERT_EQ(server.requests().size(), requests);
        EXPECT_EQ(session->phase(), RetellPhase::done);
        EXPECT_FALSE(session->message().has_value());
        ASSERT_TRUE(session->entry().has_value());
        const RecordMeta meta = metaOnDisk(*session->entry());
        EXPECT_EQ(meta.retellMode, c.mode);
        // Only brief and normal occur in the table; the structured template has its own check
        // further down.
        const PromptTemplate used =
            c.mode == RetellMode::brief ? DefaultPrompts::retellBrief() : DefaultPrompts::retell();
        EXPECT_EQ(meta.promptHash, LLMJSON::fingerprint(used));
        const QJsonArray sent = server.requests().back().json()[QStringLiteral("messages")].toArray();
        // The expected prompt is rendered from what was heard and the 5.0 seconds of audio, then
        // compared in full with the first message (system) and the last (user).
        const PromptPair expected = DefaultPrompts::render(
            used, RetellScorer::promptValues(kRetellPassage, c.heard, SpeechMetrics(c.heard, 5.0)));
        EXPECT_EQ(sent.first().toObject()[QStringLiteral("content")].toString(), expected.system);
        EXPECT_EQ(sent.last().toObject()[QStringLiteral("content")].toString(), expected.user);
    }
    // Two kept takes, two refused ones without a folder.
    EXPECT_EQ(records().size(), 2);

    // The mode in effect when the take stops is the one kept and graded.
    ASSERT_TRUE(session->begin(*session->source()));
    session->setMode(RetellMode::normal);
    h.recognition.setScript(RecognitionScript::reading(kRetellSentences));
    // start() and stop() are called separately here, because the mode has to change between them.
    runTask(session->start());
    ASSERT_EQ(session->phase(), RetellPhase::recording);
    session->setMode(RetellMode::structured);
    // The rest of the audio is played before stopping, so the take holds the full sentences.
    ASSERT_TRUE(h.playAll());
    server.enqueue(plainReply(gradeReply()));
    runTask(session->stop());
    ASSERT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(metaOnDisk(*session->entry()).retellMode, RetellMode::structured);
    EXPECT_EQ(metaOnDisk(*session->entry()).promptHash, LLMJSON::fingerprint(DefaultPrompts::retellStructured()));
    ASSERT_TRUE(session->lexicon().has_value());
    // The word analysis is the one computed from the kept transcript.
    EXPECT_EQ(*session->lexicon(), Lexicon::analyze(session->transcript()));

    // The brief attempt's analysis is the brief report, from a plain reply
    // handed over once as a whole.
    ASSERT_TRUE(session->begin(*session->source()));
    session->setMode(RetellMode::brief);
    // Four characters are enough for brief mode but fewer than the ten that normal mode asks for.
    h.recognition.setScript(RecognitionScript::reading({QStringLiteral("公园散步")}));
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    ASSERT_EQ(session->phase(), RetellPhase::done);
    // Queued only after grading is done, so the analysis is the request that gets it.
    server.enqueue(plainReply(briefReportReply()));
    runTask(session->analyze());
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == briefReportReply(); }));
    EXPECT_FALSE(session->message().has_value());
    // A brief attempt fills briefReport() and leaves report() empty, the reverse of the normal
    // attempt in the first test.
    ASSERT_TRUE(session->briefReport().has_value());
    EXPECT_FALSE(session->report().has_value());
    EXPECT_EQ(session->briefReport()->focus, QStringLiteral("动词"));
    EXPECT_FALSE(server.requests().back().json()[QStringLiteral("stream")].toBool());
    const QString reportFile = QDir(session->entry()->directory).filePath(QStringLiteral("report.json"));
    EXPECT_EQ(BriefReport::fromJson(QJsonDocument::fromJson(readBytes(reportFile)).object()), *session->briefReport());
    const std::optional<RetellProcessing::Report> loaded = RetellProcessing::loadReport(*session->entry(), h.app());
    ASSERT_TRUE(loaded.has_value());
    // std::get throws if the loaded value is the full report, so this checks the kind of report as
    // well as its content.
    EXPECT_EQ(std::get<BriefReport>(*loaded), *session->briefReport());
}

// Recording does not depend on a model being configured: the files are written first, and each
// later step then stops with its own message.
TEST_F(RetellTakeTest, WithoutAProfileTheTakeIsKeptAndEveryModelStepSaysWhatToConfigure)
{
    makeApp(/*stream=*/false, /*withProfile=*/false);
    auto session = sessionOn();
    take(*session);
    // The phase is done even though nothing was graded; the message and the empty evaluation tell
    // this apart from a graded take.
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(session->message(), RetellProcessing::noGradingProfileMessage);
    EXPECT_FALSE(session->evaluation().has_value());
    ASSERT_TRUE(session->entry().has_value());
    const QDir folder(session->entry()->directory);
    EXPECT_TRUE(folder.exists(QStringLiteral("audio.m4a")));
    EXPECT_EQ(readBytes(folder.filePath(QStringLiteral("transcript.txt"))),
              QStringLiteral("今天天气很好\n我们去公园散步").toUtf8());
    EXPECT_FALSE(folder.exists(QStringLiteral("llm.json")));
    const RecordMeta meta = metaOnDisk(*session->entry());
    EXPECT_EQ(meta.source, retellNews());
    EXPECT_EQ(meta.totalScore, std::nullopt);

    runTask(session->analyze());
    EXPECT_EQ(session->message(), RetellProcessing::noReportProfileMessage);
    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(folder.exists(QStringLiteral("report.json")));

    runTask(session->guideLoader().loadGuide(true));
    // Guide and example errors are kept on the loader, each in its own field, apart from the
    // session's message.
    EXPECT_EQ(session->guideLoader().guideError(), RetellTake::noGuideProfileMessage);
    EXPECT_FALSE(session->guideLoader().guideLoading());
    runTask(session->guideLoader().generateExample());
    EXPECT_EQ(session->guideLoader().exampleError(), RetellTake::noExampleProfileMessage);
    EXPECT_FALSE(session->guideLoader().exampleLoading());
    // Checked last, so it covers grading, analysis, guide and example: none of them contacted the
    // server.
    EXPECT_TRUE(server.requests().empty());
}

// Requests are numbered from 0 in the order sent: silent, dripping, status 500, success, then the
// failed analysis. One take is recorded, and each later score() works on its saved transcript.
TEST_F(RetellTakeTest, ServerErrorsGiveTheirPrefixesAndGradingCanBeRepeated)
{
    // Short limits keep the waits brief. The exchange limit is 1000 ms plus 0 ms per token, so it
    // is one second whatever the reply size, which is the "1 秒" in the second message.
    h.chatLimits.plain = std::chrono::milliseconds(400);
    h.chatLimits.exchangeBase = std::chrono::milliseconds(1000);
    h.chatLimits.exchangePerToken = std::chrono::milliseconds(0);
    makeApp(/*stream=*/false);
    auto session = sessionOn();
    // The first grading never gets an answer: one full stop between the
    // time-out and the note.
    server.enqueue(FakeChatServer::Reply::silent());
    take(*session);
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(session->message(), QStringLiteral("LLM 打分失败：请求超时。录音与转写已保存，可以重新打分"));
    // The next drips for ever and ends at the limit of the whole exchange.
    FakeChatServer::Reply dripping;
    // The JSON is opened but never closed, and a blank follows every 20 ms. The reply is therefore
    // never silent for 400 ms, and the one-second limit ends it.
    dripping.body = {FakeChatServer::Step::send("{\"choices\":"),
                     FakeChatServer::Step::endless(" ", std::chrono::milliseconds(20))};
    server.enqueue(dripping);
    runTask(session->score());
    EXPECT_EQ(session->message(),
              QStringLiteral("LLM 打分失败：模型的回复 1 秒还没有结束，已停止等待。录音与转写已保存，可以重新打分"));
    EXPECT_FALSE(session->evaluation().has_value());

    server.enqueue(FakeChatServer::Reply::plain(500, "{\"error\":\"overloaded\"}"));
    runTask(session->score());
    EXPECT_EQ(session->phase(), RetellPhase::done);
    ASSERT_TRUE(session->message().has_value());
    // Only the prefix, the status code and the closing note are fixed here; the wording between
    // them is left open.
    EXPECT_TRUE(session->message()->startsWith(QStringLiteral("LLM 打分失败："))) << session->message()->toStdString();
    EXPECT_TRUE(session->message()->contains(QStringLiteral("500")));
    EXPECT_TRUE(session->message()->endsWith(QStringLiteral("。录音与转写已保存，可以重新打分")));
    EXPECT_FALSE(session->evaluation().has_value());
    const QDir folder(session->entry()->directory);
    // Three failed gradings have left no evaluation file behind.
    EXPECT_FALSE(folder.exists(QStringLiteral("llm.json")));

    // The same saved transcript is graded again.
    server.enqueue(plainReply(gradeReply(95)));
    // A successful grading also clears the message left by the failure before it.
    runTask(session->score());
    EXPECT_FALSE(session->message().has_value());
    ASSERT_TRUE(session->evaluation().has_value());
    EXPECT_DOUBLE_EQ(session->evaluation()->coverage, 95);
    // Request 3 is the first to succeed and request 0 the first sent. Equal prompts show that the
    // failures between them did not alter the saved transcript or the passage.
    EXPECT_EQ(userMessage(3), userMessage(0));
    EXPECT_EQ(metaOnDisk(*session->entry()).totalScore, session->evaluation()->total);

    server.enqueue(FakeChatServer::Reply::plain(502, "bad gateway"));
    runTask(session->analyze());
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(QStringLiteral("生成分析报告失败：")))
        << session->message()->toStdString();
    EXPECT_FALSE(session->isReporting());
    EXPECT_FALSE(session->report().has_value());
    // A failed analysis leaves the earlier grading in place.
    EXPECT_EQ(session->evaluation()->coverage, 95);
}
