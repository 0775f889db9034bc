// Whole spoken-practice attempts in every speaking mode: the take is
// recorded, kept, saved and graded against the chat server, then polished and
// analysed, and every file of the attempt folder is checked.
#include "support/DiarySessionFixture.h"

#include "config/DefaultPrompts.h"
#include "evaluation/PromptRender.h"
#include "evaluation/SpeechReporter.h"
#include "llm/LLMJSON.h"
#include "scoring/Lexicon.h"
#include "sessions/DiaryTake.h"

using namespace lark;
using namespace lark::test;
using DiaryPhase = DiarySession::Phase;
using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

namespace {

// Drives seven table rows through a whole session one after another, all against one app and one
// fake chat server. Each pass rewrites the diary configuration, records a take that is graded on
// stop, has it polished and analysed, then opens the saved folder in a second session and compares
// the two. Every canned reply is queued before the call that will ask for it. The server's request
// list and the app's history revision carry over from pass to pass, so they are read at the start
// of each and checked as differences.
class DiarySessionTest : public DiarySessionTestBase {};

// One row of the table: first what is typed and configured, then what must come out of it. The
// material stands three times because the steps do not all word it alike.
struct ModeCase {
    const char *name;
    SpeakMode mode;
    std::optional<SpeakStyle> style; // set on the session for its mode
    QString work;
    QString topic;
    // Also set in the topic row, where the module's prompt must have no effect on grading.
    bool ownDiaryPrompt = false;
    // What the model is given as the material, by step.
    QString gradedMaterial;
    // Differs from the other two for a topic only: polishing gets the title with a "题目：" label in
    // front, grading and the report get the bare title.
    QString polishedMaterial;
    QString reportedMaterial;
    // The template grading must pick. Both the sent prompt and the saved hash are checked against
    // it.
    PromptTemplate tmpl;
    int target = 0;
};

// Names all three values a diary grading supplies, so a value left unfilled or swapped would show
// in the rendered text.
const PromptTemplate kOwnPrompt(QStringLiteral("你是日记教练。"),
                                QStringLiteral("笔记：{{work}}\n口述：{{transcript}}\n{{metrics}}"));

} // namespace

TEST_F(DiarySessionTest, EveryModeIsRecordedSavedGradedPolishedAndAnalysed)
{
    const QString notes = QStringLiteral("- 上午：项目例会\n- 下午：测试报告\n");
    // Takes the place of blank notes in what the model is given, not in what is saved: the first
    // row types two spaces and a line feed, and work.txt must hold just that.
    const QString blankNote = DiaryTake::blankNotesText;
    // Some rows fill in a field their mode ignores. The second diary row has a topic that must not
    // reach the metadata, and the topic row has notes that must not be written to work.txt. The
    // diary targets come from the configured 5 minutes (5 * 60 = 300 s), while the others depend
    // on mode and style alone.
    const QList<ModeCase> cases{
        {"diary with blank notes", SpeakMode::diary, std::nullopt, QStringLiteral("  \n"), QString(), false, blankNote,
         blankNote, blankNote, DefaultPrompts::diary(), 5 * 60},
        {"diary with the module's own prompt", SpeakMode::diary, std::nullopt, notes, QStringLiteral("没用上的题目"),
         true, notes, notes, notes, kOwnPrompt, 5 * 60},
        {"topic talk", SpeakMode::topic, std::nullopt, notes, QStringLiteral("我的一天"), true,
         QStringLiteral("我的一天"), QStringLiteral("题目：我的一天"), QStringLiteral("我的一天"),
         DefaultPrompts::topic(), 180},
        {"interview self-introduction", SpeakMode::intro, SpeakStyle::introInterview, notes, QString(), false, notes,
         notes, notes, DefaultPrompts::speak(SpeakStyle::introInterview), 180},
        {"normal self-introduction", SpeakMode::intro, SpeakStyle::introNormal, notes, QString(), false, notes, notes,
         notes, DefaultPrompts::speak(SpeakStyle::introNormal), 60},
        {"work report", SpeakMode::report, SpeakStyle::reportWork, notes, QString(), false, notes, notes, notes,
         DefaultPrompts::speak(SpeakStyle::reportWork), 300},
        {"review report", SpeakMode::report, SpeakStyle::reportReview, notes, QString(), false, notes, notes, notes,
         DefaultPrompts::speak(SpeakStyle::reportReview), 480},
    };
    AppState &app = makeApp(true, true);
    // Counted up before use, so the rows use gates 1 to 7. With a shared gate, the second half of
    // a later report could arrive before the half-finished draft was checked.
    int gate = 0;
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ++gate; // an opened gate stays open
        // Runs for every row, also to take the own prompt away again: an empty optional puts the
        // default diary template back in force after a row that replaced it.
        app.updateConfig([&c](AppConfig &config) {
            config.setModule(ModuleKind::diary,
                             ModuleConfig(5, c.ownDiaryPrompt ? std::optional<PromptTemplate>(kOwnPrompt)
                                                              : std::optional<PromptTemplate>()));
        });
        auto session = makeSession();
        session->setMode(c.mode);
        // Only the setter of the row's own mode is called. Diary and topic rows have no style, and
        // the session must then report none.
        if (c.style && c.mode == SpeakMode::intro)
            session->setIntroStyle(*c.style);
        if (c.style && c.mode == SpeakMode::report)
            session->setReportStyle(*c.style);
        session->setWork(c.work);
        session->setTopic(c.topic);
        EXPECT_EQ(session->style(), c.style);
        EXPECT_EQ(session->targetSeconds(), c.target);
        EXPECT_TRUE(session->canStart());
        // Each pass adds three requests in a fixed order: grading at this index, polishing at the
        // next, the report at the one after.
        const size_t before = server.requests().size();
        const qint64 revision = app.historyRevision();

        // ---- the take, graded at once
        server.enqueue(Reply::plain(200, completion(QStringLiteral("评价如下：\n") + compact(evaluationReply()))));
        QList<DiaryPhase> phases;
        // Notes the phase at each change notice, so the short-lived phases are seen too and not
        // just the one left when a call returns. The handler holds a plain pointer and does not
        // own the session.
        observe(session.get(), session.get(), [&phases, s = session.get()](DiarySession::Field field) {
            if (field == DiarySession::Field::Phase)
                phases.append(s->phase());
        });
        h.capture.playTo(0);
        runTask(session->start());
        // Nothing below makes sense without a running take, so the test stops here and prints the
        // session's own message as the reason.
        ASSERT_EQ(session->phase(), DiaryPhase::recording) << session->message().value_or(QString()).toStdString();
        EXPECT_TRUE(session->startedAt().has_value());
        // Plays only part of the recording, so that the live text and the level can be looked at
        // while the session is still recording.
        ASSERT_TRUE(h.playTo(2.4)); // the first sentence is heard
        EXPECT_EQ(session->liveText(), app.recorder().liveText());
        EXPECT_TRUE(session->liveText().startsWith(kDiarySentences[0])) << session->liveText().toStdString();
        EXPECT_GT(session->level(), 0.0f);
        ASSERT_TRUE(h.playAll());
        // Covers grading as well: once this task ends the session is already done, and the queued
        // reply has been used.
        runTask(session->stop());
        // Compared as a whole list, so a phase that is skipped, repeated or out of order fails the
        // test.
        EXPECT_EQ(phases, (QList<DiaryPhase>{DiaryPhase::preparing, DiaryPhase::recording, DiaryPhase::scoring,
                                             DiaryPhase::done}));
        EXPECT_EQ(session->message(), std::nullopt);
        EXPECT_EQ(session->transcript(), kDiaryTranscript);
        EXPECT_EQ(session->liveText(), kDiaryTranscript);
        // Worked out here from the known text and length. The same value is later expected in the
        // grading prompt, in the report prompt and in the reopened session.
        const SpeechMetrics metrics(kDiaryTranscript, kDiarySeconds);
        EXPECT_EQ(session->metrics(), metrics);
        EXPECT_EQ(session->lexicon(), Lexicon::analyze(kDiaryTranscript));
        // The queued reply had a line of prose before its JSON. The session must find the object
        // in it and end up with the same evaluation as from the JSON alone.
        DiaryEvaluation expected = DiaryEvaluation::fromJson(evaluationReply());
        EXPECT_EQ(session->evaluation(), expected);
        EXPECT_EQ(app.historyRevision(), revision + 2); // the take, then its grading

        // The grading request: the mode's template, with its material.
        ASSERT_EQ(server.requests().size(), before + 1);
        // A topic's template takes its material under another name than the other modes'
        // templates.
        const QString materialKey = c.mode == SpeakMode::topic ? QStringLiteral("topic") : QStringLiteral("work");
        const QHash<QString, QString> gradingValues{{materialKey, c.gradedMaterial},
                                                    {QStringLiteral("transcript"), kDiaryTranscript},
                                                    {QStringLiteral("metrics"), metrics.promptDescription()}};
        // The whole prompt is compared, not parts of it, so the choice of template, the material
        // and the filled-in values are all proved at once.
        EXPECT_EQ(sentPrompt(server.requests()[before]), DefaultPrompts::render(c.tmpl, gradingValues));

        // The attempt folder.
        ASSERT_TRUE(session->entry().has_value());
        const RecordEntry entry = *session->entry();
        EXPECT_TRUE(fileExists(entry, QStringLiteral("audio.m4a")));
        EXPECT_EQ(textOnDisk(entry, QStringLiteral("transcript.txt")), kDiaryTranscript);
        // A topic take has no notes file at all, even though notes were set on the session.
        EXPECT_EQ(fileExists(entry, QStringLiteral("work.txt")), c.mode != SpeakMode::topic);
        if (c.mode != SpeakMode::topic) {
            EXPECT_EQ(textOnDisk(entry, QStringLiteral("work.txt")), c.work); // as typed, even when blank
        }
        const RecordMeta meta = metaOnDisk(entry);
        // The entry held in memory and the metadata file must agree, or the history would show
        // something else after a restart.
        EXPECT_EQ(meta, entry.meta);
        EXPECT_EQ(meta.module, ModuleKind::diary);
        EXPECT_EQ(meta.speakMode, c.mode);
        EXPECT_EQ(meta.speakStyle, c.style);
        EXPECT_EQ(meta.topic, c.mode == SpeakMode::topic ? std::optional<QString>(c.topic) : std::optional<QString>());
        EXPECT_EQ(meta.durationSeconds, kDiarySeconds);
        EXPECT_EQ(meta.asrModel, SessionEnvironment::streamingModelName);
        EXPECT_EQ(meta.totalScore, expected.total);
        EXPECT_EQ(meta.subScores,
                  (QMap<QString, double>{
                      {QStringLiteral("覆盖度"), 80}, {QStringLiteral("结构"), 70}, {QStringLiteral("表达"), 90}}));
        EXPECT_EQ(meta.llmModel, QStringLiteral("grader-model"));
        // The hash is that of the template before its placeholders are filled, so takes graded
        // with the same template share it whatever was said.
        EXPECT_EQ(meta.promptHash, LLMJSON::fingerprint(c.tmpl));
        EXPECT_EQ(meta.promptHash->size(), 8);
        const QJsonObject savedEvaluation =
            QJsonDocument::fromJson(readBytes(QDir(entry.directory).filePath("llm.json"))).object();
        EXPECT_EQ(DiaryEvaluation::fromJson(savedEvaluation), expected);

        // ---- polishing: the whole reply, trimmed
        server.enqueue(Reply::plain(200, completion(QStringLiteral("\n今天上午，我参加了项目例会。\n"))));
        runTask(session->polish());
        EXPECT_EQ(session->message(), std::nullopt);
        EXPECT_FALSE(session->isPolishing());
        // The reply came with a line feed at each end. Both the session and the file must hold the
        // text without them.
        EXPECT_EQ(session->polished(), QStringLiteral("今天上午，我参加了项目例会。"));
        EXPECT_EQ(textOnDisk(entry, QStringLiteral("polished.txt")), QStringLiteral("今天上午，我参加了项目例会。"));
        ASSERT_EQ(server.requests().size(), before + 2);
        EXPECT_EQ(sentPrompt(server.requests()[before + 1]),
                  DefaultPrompts::render(DefaultPrompts::polish(), {{QStringLiteral("work"), c.polishedMaterial},
                                                                    {QStringLiteral("transcript"), kDiaryTranscript}}));

        // ---- the report, streamed in two pieces
        const QString reply = compact(reportReply());
        // The two pieces, left(half) and mid(half), join to the full reply without overlap, for an
        // odd length too.
        const qsizetype half = reply.size() / 2;
        server.enqueue(Reply::events({Step::send(deltaEvent(reply.left(half))), Step::waitFor(gate),
                                      Step::send(deltaEvent(reply.mid(half))), Step::send("data: [DONE]\n\n")}));
        // Not awaited yet: the coroutine runs up to its first suspension before the call returns,
        // so the busy flags can be checked while the report is still on its way.
        QCoro::Task<void> analysing = session->analyze();
        EXPECT_TRUE(session->isReporting());
        EXPECT_TRUE(session->isBusy());
        // The server now waits at the gate, so the draft can hold the first half and no more. The
        // draft is filled from the event loop, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == reply.left(half); }))
            << session->reportDraft().toStdString();
        EXPECT_FALSE(session->report().has_value());
        // Must come before the task is awaited, since the task cannot end while the server holds
        // back the second half.
        server.open(gate);
        runTask(std::move(analysing));
        // The last draft text may be delivered after the task has ended, so it is waited for and
        // not read at once.
        EXPECT_TRUE(waitUntil([&] { return session->reportDraft() == reply; }));
        EXPECT_FALSE(session->isReporting());
        EXPECT_EQ(session->message(), std::nullopt);
        ASSERT_TRUE(session->report().has_value());
        EXPECT_EQ(session->report()->logic.score, 82);
        EXPECT_EQ(session->report()->focus, QStringLiteral("多用具体数字"));
        const QJsonObject savedReport =
            QJsonDocument::fromJson(readBytes(QDir(entry.directory).filePath("report.json"))).object();
        EXPECT_EQ(SpeechReport::fromJson(savedReport), *session->report());
        ASSERT_EQ(server.requests().size(), before + 3);
        // Here the label travels as a value of its own, chosen by mode, which is why a topic's
        // material is the bare title.
        const QHash<QString, QString> reportValues =
            SpeechReporter::promptValues(DiaryTake::materialLabel(c.mode), c.reportedMaterial, kDiaryTranscript,
                                         metrics, Lexicon::analyze(kDiaryTranscript));
        EXPECT_EQ(sentPrompt(server.requests()[before + 2]),
                  DefaultPrompts::render(DefaultPrompts::report(), reportValues));
        // Neither step touched the metadata or the history.
        EXPECT_EQ(metaOnDisk(entry), meta);
        EXPECT_EQ(app.historyRevision(), revision + 2);

        // ---- reopened in a fresh session, the attempt shows again
        auto reopened = makeSession();
        // The second session is given nothing but the entry, so whatever it shows must come from
        // the saved attempt.
        ASSERT_TRUE(reopened->open(entry));
        EXPECT_EQ(reopened->phase(), DiaryPhase::done);
        EXPECT_EQ(reopened->mode(), c.mode);
        EXPECT_EQ(reopened->style(), c.style);
        // Input the mode does not use was never saved and comes back empty: the second diary row
        // loses its topic, the topic row its notes.
        EXPECT_EQ(reopened->topic(), c.mode == SpeakMode::topic ? c.topic : QString());
        EXPECT_EQ(reopened->work(), c.mode == SpeakMode::topic ? QString() : c.work);
        EXPECT_EQ(reopened->transcript(), kDiaryTranscript);
        EXPECT_EQ(reopened->liveText(), kDiaryTranscript);
        EXPECT_EQ(reopened->metrics(), metrics);
        EXPECT_EQ(reopened->evaluation(), session->evaluation());
        EXPECT_EQ(reopened->polished(), session->polished());
        EXPECT_EQ(reopened->report(), session->report());
        EXPECT_EQ(reopened->entry(), entry);
        session->startNew();
    }
}
