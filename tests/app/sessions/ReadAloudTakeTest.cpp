// Whole read-aloud takes: the microphone plays an espeak-ng reading, the
// recogniser replays a script, and the session records, colours, scores and
// saves through the real recorder, history store and scorers.
#include "sessions/ReadAloudTake.h"
#include "LeftUnsaved.h"
#include "scoring/HypChar.h"
#include "scoring/ReadAloudScorer.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/TakeLifecycle.h"
#include "storage/HistoryStore.h"
#include "support/FakeModels.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

using namespace lark;
using namespace lark::test;
using ReadAloudPhase = ReadAloudSession::Phase;

namespace {

// Tests rely on the indexes: six characters at 0 to 5, the comma at 6, seven characters at 7 to 13
// and the full stop at 14. That makes 15 entries, of which 13 are read aloud.
const QString kPassage = QStringLiteral("今天天气很好，我们去公园散步。");
const QStringList kSentences{QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步")};

// The text goes in twice, as the article's text and as the passage to read. Tests that need a
// second passage change only the text; title, link and source name stay the same.
PassageCandidate weekendNews(const QString &text = kPassage)
{
    return PassageCandidate(NewsItem{QStringLiteral("周末"), QStringLiteral("https://news.example/weekend"),
                                     std::nullopt, text, QStringLiteral("示例新闻")},
                            text);
}

// Index of the first pending character: the reading position.
qsizetype readingPosition(const QList<CharScore> &chars)
{
    // Skipped punctuation is not pending, so the position steps over it. When nothing is pending
    // the result is the size, which is how a finished passage shows up as 15.
    for (qsizetype i = 0; i < chars.size(); ++i)
        if (chars[i].status == CharStatus::pending)
            return i;
    return chars.size();
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReadAloudTakeTest : public ::testing::Test {
protected:
    // Sets the defaults of a complete, correct reading: 5.0 seconds of audio and a script that
    // hears both sentences. A test that needs another recording or script loads its own over
    // these.
    ReadAloudTakeTest()
    {
        h.capture.load(SessionEnvironment::speechWav(kPassage, 5.0));
        h.recognition.setScript(RecognitionScript::reading(kSentences));
    }
    ~ReadAloudTakeTest() override
    {
        // Sessions go first, and the posted deletions are then delivered by hand because no event
        // loop runs here. Both happen while the harness, a member destroyed only after this body,
        // is still alive.
        sessions.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Uses the harness's app, so tests call h.makeApp() first. The session is also held in the
    // fixture's list, so it outlives the test's own pointer; a test that wants the session to end
    // must drop both.
    std::shared_ptr<ReadAloudSession> makeSession(const PassageCandidate &passage = weekendNews())
    {
        auto session = ReadAloudSession::create(h.app(), h.players.factory());
        EXPECT_TRUE(session->select(passage));
        sessions.push_back(session);
        return session;
    }
    void setEngine(ScoringEngine engine)
    {
        // The module's settings are copied, changed and written back, so only the scoring engine
        // differs afterwards.
        h.app().updateConfig([engine](AppConfig &config) {
            ModuleConfig module = config[ModuleKind::readAloud];
            module.scoring = engine;
            config.setModule(ModuleKind::readAloud, module);
        });
    }
    // Every record folder of the user.
    QList<RecordEntry> records() const
    {
        // The store is opened afresh on the user's folder, so the answer comes from disk and not
        // from what a session remembers. Two days either side keep a new record in range whatever
        // the time zone, and if midnight passes during the test.
        const HistoryStore store(h.userDirectory());
        QList<RecordEntry> out;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QMap<QString, QList<RecordEntry>> days = store.records(now.addDays(-2), now.addDays(2));
        for (const QList<RecordEntry> &day : days)
            out += day;
        return out;
    }
    // Stricter than an empty records(): a take still being recorded already makes this false,
    // although records() does not list it yet.
    bool userHasNoRecordFolder() const { return HistoryStore(h.userDirectory()).allDays().isEmpty(); }
    // A complete take of the whole fixture.
    void fullTake(ReadAloudSession &session)
    {
        // A failed ASSERT here returns from this helper only, not from the calling test, so
        // callers check the phase or the result themselves. Tests that look inside a take call
        // h.capture.playTo(0) before start() and then move the audio on in steps.
        runTask(session.start(false));
        ASSERT_EQ(session.phase(), ReadAloudPhase::recording);
        ASSERT_TRUE(h.playAll());
        runTask(session.stop());
    }

    // Declared before the sessions so that it is destroyed after them.
    SessionHarness h;
    std::vector<std::shared_ptr<ReadAloudSession>> sessions;
};

} // namespace

TEST_F(ReadAloudTakeTest, OneAttemptIsColouredLiveScoredSavedAndReopened)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    QList<ReadAloudPhase> phases;
    // Registered after makeSession(), so the change to ready on selecting the passage is not in
    // the list and the first phase expected is preparing.
    observe(session.get(), session.get(), [&](ReadAloudSession::Field field) {
        if (field == ReadAloudSession::Field::Phase)
            phases.append(session->phase());
    });
    // After choosing: Chinese characters pending, punctuation skipped.
    ASSERT_EQ(session->chars().size(), 15);
    EXPECT_EQ(session->chars()[6].status, CharStatus::skipped);
    EXPECT_EQ(readingPosition(session->chars()), 0);
    // Taken before the take, so that the check after stop() shows the whole take raising the
    // history revision exactly once.
    const qint64 revision = app.historyRevision();

    h.capture.playTo(0);
    runTask(session->start(false));
    ASSERT_EQ(session->phase(), ReadAloudPhase::recording);
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_TRUE(session->startedAt().has_value());
    EXPECT_FALSE(session->recite());

    // The reading position follows the script as the audio plays.
    ASSERT_TRUE(h.playTo(1.0));
    const qsizetype early = readingPosition(session->chars());
    EXPECT_EQ(early, 2); // "今天" heard
    EXPECT_EQ(session->chars()[0].status, CharStatus::ok);
    EXPECT_GT(session->level(), 0.0f);
    ASSERT_TRUE(h.playTo(2.5));
    const qsizetype later = readingPosition(session->chars());
    EXPECT_EQ(later, 9) << app.recorder().liveText().toStdString(); // the first sentence, the comma and "我们"
    ASSERT_TRUE(h.playAll());
    // The last character read is at 13 and the full stop at 14 is skipped, so nothing is pending
    // and the position is the size.
    EXPECT_EQ(readingPosition(session->chars()), 15);

    runTask(session->stop());
    EXPECT_EQ(phases, (QList<ReadAloudPhase>{ReadAloudPhase::preparing, ReadAloudPhase::recording,
                                             ReadAloudPhase::scoring, ReadAloudPhase::done}));
    EXPECT_FALSE(session->message().has_value());
    ASSERT_TRUE(session->result().has_value());
    // The expected result is computed independently from the finals the recorder still holds after
    // stop(). The session's result has to come from the same text, not from the last live
    // colouring.
    const ReadAloudResult expected = ReadAloudScorer::score(kPassage, HypChar::chars(app.recorder().finals()));
    EXPECT_EQ(*session->result(), expected);
    EXPECT_EQ(expected.completeness, 100.0);
    EXPECT_EQ(session->chars(), session->result()->chars);
    EXPECT_EQ(app.historyRevision(), revision + 1);

    // On disk: the four files, "scores.json" one entry per passage character.
    ASSERT_TRUE(session->entry().has_value());
    const RecordEntry entry = *session->entry();
    const QDir folder(entry.directory);
    EXPECT_TRUE(folder.exists(QStringLiteral("audio.m4a")));
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("transcript.txt"))),
              QStringLiteral("今天天气很好\n我们去公园散步").toUtf8());
    const QJsonArray scores = QJsonDocument::fromJson(readFile(folder.filePath(QStringLiteral("scores.json")))).array();
    ASSERT_EQ(scores.size(), 15);
    // Reading the saved list back has to give exactly the characters on screen, so no field that
    // equality compares may be lost in the JSON.
    EXPECT_EQ(CharScore::listFromJson(scores), session->chars());
    EXPECT_EQ(scores[6].toObject().value(QStringLiteral("status")).toString(), QString("skipped"));
    EXPECT_EQ(scores[14].toObject().value(QStringLiteral("char")).toString(), QString("。"));
    const RecordMeta meta = RecordMeta::decode(readFile(folder.filePath(QStringLiteral("meta.json"))));
    // The file and the entry held by the session must agree; the checks that follow therefore hold
    // for both.
    EXPECT_EQ(meta, entry.meta);
    EXPECT_EQ(meta.module, ModuleKind::readAloud);
    EXPECT_EQ(meta.durationSeconds, 5.0);
    EXPECT_EQ(meta.totalScore, expected.total);
    EXPECT_EQ(meta.subScores.value(QStringLiteral("完整度")), 100.0);
    EXPECT_TRUE(meta.subScores.contains(QStringLiteral("准确度")));
    EXPECT_EQ(meta.scoringEngine, QString("alignment"));
    EXPECT_EQ(meta.gopModel, std::nullopt);
    EXPECT_EQ(meta.asrModel, SessionEnvironment::streamingModelName);
    ASSERT_TRUE(meta.source.has_value());
    EXPECT_EQ(*meta.source,
              NewsSource(QStringLiteral("周末"), QStringLiteral("https://news.example/weekend"), kPassage));
    EXPECT_EQ(records().size(), 1);

    // Reopened in a fresh session, the attempt shows again.
    auto other = ReadAloudSession::create(app, h.players.factory());
    sessions.push_back(other);
    ASSERT_TRUE(other->open(entry));
    EXPECT_EQ(other->phase(), ReadAloudPhase::done);
    EXPECT_EQ(other->chars(), session->chars());
    ASSERT_TRUE(other->selected().has_value());
    EXPECT_EQ(other->selected()->passage, kPassage);
    EXPECT_EQ(other->selected()->item.link, QString("https://news.example/weekend"));
    EXPECT_EQ(other->result()->total, expected.total);
    EXPECT_EQ(other->result()->extraCount, 0);
    // Of the 15 entries the comma and the full stop do not count, which leaves 13 characters in
    // 5.0 seconds, or 156 a minute.
    EXPECT_EQ(other->result()->charsPerMinute, 13 / 5.0 * 60.0);
    EXPECT_EQ(other->entry(), entry);

    // The passage goes on to the retell page with the record as its parent.
    other->continueToRetell();
    ASSERT_TRUE(app.pendingRetell().has_value());
    // The retell page gets the record's id and its source, so the retelling can be tied to this
    // attempt.
    EXPECT_EQ(app.pendingRetell()->parentID, entry.id());
    EXPECT_EQ(app.pendingRetell()->source, *meta.source);
    EXPECT_EQ(app.selection(), SidebarItem::module(ModuleKind::retell));
}

TEST_F(ReadAloudTakeTest, LiveUpdatesOfOneTurnShareOneRealignmentWithTheSameResult)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    int updates = 0;
    QObject::connect(&app.recorder(), &SpeechRecorder::liveTextChanged, [&] { ++updates; });
    h.capture.playTo(0);
    runTask(session->start(false));
    // Only changes after the start are counted; the text may already have changed while the take
    // was being set up.
    const int before = updates;
    // Every update of the first 3 seconds is queued before the GUI thread
    // takes any of them.
    h.capture.playTo(3.0);
    ASSERT_TRUE(h.capture.waitPlayed(3.0));
    (void)app.recorder().recognizer().currentModel();
    // Here the GUI thread takes the queued updates. Ten text changes arrive, yet the session
    // aligns once, so the cost depends on turns of the event loop and not on the number of
    // updates.
    h.settle();
    EXPECT_EQ(updates - before, 10);
    EXPECT_EQ(session->realignments(), 1u);

    // The finals plus the unfinished partial are the whole text heard so far. Aligning that in one
    // go must give the colours the session shows, which proves that merging the updates loses
    // nothing.
    QList<ASRUpdate> heard = app.recorder().finals();
    if (app.recorder().partial())
        heard.append(*app.recorder().partial());
    EXPECT_EQ(session->chars(), ReadAloudScorer::align(kPassage, HypChar::chars(heard), true).chars);

    // One update per turn: one realignment each.
    ASSERT_TRUE(h.playTo(3.25));
    // The counter runs on through the take: one for the merged updates, then one for each separate
    // step, giving 2 and 3.
    EXPECT_EQ(session->realignments(), 2u);
    ASSERT_TRUE(h.playTo(3.5));
    EXPECT_EQ(session->realignments(), 3u);
    runTask(session->cancel());
}

TEST_F(ReadAloudTakeTest, PosteriorScoringScoresTheTakeAndAFailingModelFallsBackToAlignment)
{
    h.installCtcModel();
    h.makeApp();
    setEngine(ScoringEngine::ctcGOP);
    auto session = makeSession();
    fullTake(*session);
    ASSERT_EQ(session->phase(), ReadAloudPhase::done);
    EXPECT_FALSE(session->message().has_value()) << session->message()->toStdString();
    // The take lasts 5.0 seconds; 5 / 6 rounds down to 0, so the minimum of 3 is shown. The hint
    // can still be read after scoring has ended.
    EXPECT_EQ(session->scoringHint(), QString("正在用 CTC 后验精确打分，约需 3 秒…"));
    ASSERT_TRUE(session->entry().has_value());
    const RecordMeta &meta = session->entry()->meta;
    EXPECT_EQ(meta.scoringEngine, QString("ctcGOP"));
    EXPECT_EQ(meta.gopModel, SessionEnvironment::ctcModelName);
    ASSERT_EQ(session->chars().size(), 15);
    // JSON has no NaN or infinity and Qt writes them as null, so a score that is not finite would
    // not survive the saving and reading back checked below.
    for (const CharScore &c : session->chars())
        EXPECT_TRUE(std::isfinite(c.score)) << c.character.toStdString();
    EXPECT_TRUE(std::isfinite(*meta.totalScore));
    const QJsonArray saved =
        QJsonDocument::fromJson(readFile(QDir(session->entry()->directory).filePath("scores.json"))).array();
    EXPECT_EQ(CharScore::listFromJson(saved), session->chars());

    // The model is damaged: the take is kept, scored by alignment, and the
    // message names the failure.
    writeGarbage(QDir(h.modelsDirectory()).filePath(SessionEnvironment::ctcModelName + "/model.onnx"));
    // Goes back from the finished take to the same passage, so the second take differs from the
    // first only in the damaged model.
    ASSERT_TRUE(session->readAgain());
    fullTake(*session);
    ASSERT_EQ(session->phase(), ReadAloudPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(ReadAloudTake::ctcFailedPrefix)) << session->message()->toStdString();
    // The prefix alone would not tell the learner anything; the reason must follow it.
    EXPECT_GT(session->message()->size(), ReadAloudTake::ctcFailedPrefix.size());
    const RecordMeta &fallback = session->entry()->meta;
    // The metadata names the engine that produced the score, not the one configured, and so
    // carries no posterior model either.
    EXPECT_EQ(fallback.scoringEngine, QString("alignment"));
    EXPECT_EQ(fallback.gopModel, std::nullopt);
    EXPECT_EQ(fallback.totalScore, session->result()->total);
    EXPECT_EQ(session->result()->completeness, 100.0);
    EXPECT_TRUE(QFile::exists(QDir(session->entry()->directory).filePath("transcript.txt")));
    // Both takes are on disk: the fallback adds a record and does not replace the first.
    EXPECT_EQ(records().size(), 2);
}

TEST_F(ReadAloudTakeTest, PosteriorEngineWithoutAnInstalledModelScoresByAlignmentSilently)
{
    h.makeApp();
    setEngine(ScoringEngine::ctcGOP);
    auto session = makeSession();
    fullTake(*session);
    EXPECT_FALSE(session->message().has_value());
    // With no model installed the plain hint is shown, not the CTC one with its estimate. Unlike a
    // model that fails, this is no error, so there is no message.
    EXPECT_EQ(session->scoringHint(), QString("正在打分…"));
    EXPECT_EQ(session->entry()->meta.scoringEngine, QString("alignment"));
}

TEST_F(ReadAloudTakeTest, TakesThatAreNotKeptLeaveNothingOnDisk)
{
    struct Case {
        const char *name;
        double seconds;
        RecognitionScript script;
        std::optional<QString> message; // none: kept
    };
    RecognitionScript latin;
    // Only the two characters of "今天" count, one short of the three needed, although the raw text
    // is much longer.
    latin.steps = {{0.5, QStringLiteral("AB 12 今天"), true}, {1.0, QStringLiteral("ok。"), true}};
    RecognitionScript three;
    // Exactly three characters, paired below with exactly 3.0 seconds, so both minimums are met
    // with nothing to spare.
    three.steps = {{0.5, QStringLiteral("今天天"), true}};
    const QList<Case> cases{
        {"too short however much was heard", 2.9, RecognitionScript::reading(kSentences, 0.1, 0.1),
         ReadAloudTake::tooShortMessage},
        {"three seconds and three characters are kept", 3.0, three, std::nullopt},
        {"latin letters, digits and punctuation do not count", 5.0, latin, ReadAloudTake::tooLittleSpeechMessage},
        {"silence", 4.0, RecognitionScript{}, ReadAloudTake::tooLittleSpeechMessage},
    };
    AppState &app = h.makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.capture.load(SessionEnvironment::speechWav(kPassage, c.seconds));
        h.recognition.setScript(c.script);
        auto session = makeSession();
        // Read again for each case, because the kept take raises the revision for the cases after
        // it.
        const qint64 revision = app.historyRevision();
        fullTake(*session);
        if (c.message) {
            EXPECT_EQ(session->message(), c.message);
            // A refused take returns to ready with the passage still selected and every colour
            // reset, so the learner can start again at once.
            EXPECT_EQ(session->phase(), ReadAloudPhase::ready);
            EXPECT_FALSE(session->entry().has_value());
            EXPECT_FALSE(session->result().has_value());
            EXPECT_EQ(readingPosition(session->chars()), 0);
            EXPECT_TRUE(userHasNoRecordFolder());
            EXPECT_EQ(app.historyRevision(), revision);
        } else {
            EXPECT_EQ(session->phase(), ReadAloudPhase::done);
            EXPECT_EQ(session->entry()->meta.durationSeconds, 3.0);
            EXPECT_EQ(app.historyRevision(), revision + 1);
            // The kept take has to go, since the later cases share this user folder and expect it
            // to hold no record at all.
            HistoryStore(h.userDirectory()).remove(*session->entry());
        }
    }
}

TEST_F(ReadAloudTakeTest, CancelDropsTheTakeAndEverythingItWrote)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    // Outside a take it does nothing.
    runTask(session->cancel());
    EXPECT_EQ(session->phase(), ReadAloudPhase::ready);

    h.capture.playTo(0);
    runTask(session->start(true));
    // The argument of start() is what recite() reports during the take.
    EXPECT_TRUE(session->recite());
    ASSERT_TRUE(h.playTo(2.5));
    ASSERT_GT(readingPosition(session->chars()), 0);
    // The folder exists as soon as recording runs. Without this check, finding none after the
    // cancel would not show that cancel() removed anything.
    EXPECT_FALSE(userHasNoRecordFolder());
    runTask(session->cancel());
    EXPECT_EQ(session->phase(), ReadAloudPhase::ready);
    EXPECT_FALSE(session->entry().has_value());
    EXPECT_FALSE(session->message().has_value());
    EXPECT_EQ(readingPosition(session->chars()), 0);
    EXPECT_EQ(session->level(), 0.0f);
    EXPECT_TRUE(userHasNoRecordFolder());
    // The recorder belongs to the app and is shared by its sessions, so its text has to be cleared
    // too, not only the colours of this session.
    EXPECT_TRUE(app.recorder().finals().isEmpty());
    EXPECT_EQ(app.recorder().liveText(), QString());
    EXPECT_FALSE(app.recorder().isRecording());
    // A second stop or cancel finds nothing to do.
    runTask(session->stop());
    EXPECT_EQ(session->phase(), ReadAloudPhase::ready);
}

TEST_F(ReadAloudTakeTest, StartWhileAnotherTakeRecordsIsRefusedAndLeavesThatTakeRunning)
{
    h.makeApp();
    auto first = makeSession();
    // Both sessions use the one recorder of the app, which can record a single take at a time.
    auto second = makeSession(weekendNews(QStringLiteral("我们去公园散步。")));
    h.capture.playTo(0);
    runTask(first->start(false));
    ASSERT_TRUE(h.playTo(1.0));
    const qsizetype before = readingPosition(first->chars());

    runTask(second->start(false));
    EXPECT_EQ(second->phase(), ReadAloudPhase::ready);
    // The message is a fixed opening followed by the recorder's reason. The second session ends up
    // in ready, not stuck in preparing.
    EXPECT_EQ(second->message(), QString("无法开始录音：正在录音，不能再开始一段录音"));
    EXPECT_FALSE(second->entry().has_value());
    // The first take's folder only, unlisted while it records.
    ASSERT_TRUE(first->entry().has_value());
    // The parent of a record's folder is the folder of its day. Listing it directly would reveal a
    // folder left behind by the refused start, which records() might not show.
    const QDir day = QFileInfo(first->entry()->directory).dir();
    EXPECT_EQ(day.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{first->entry()->id()});
    EXPECT_TRUE(records().isEmpty());

    // The first take is untouched: still coloured live, stopped whole.
    ASSERT_TRUE(h.playTo(2.5));
    EXPECT_GT(readingPosition(first->chars()), before);
    // The live text comes from the shared recorder, but only the session that owns the take may
    // colour its passage with it.
    EXPECT_EQ(readingPosition(second->chars()), 0);
    ASSERT_TRUE(h.playAll());
    runTask(first->stop());
    EXPECT_EQ(first->phase(), ReadAloudPhase::done);
    EXPECT_EQ(first->entry()->meta.durationSeconds, 5.0);
    EXPECT_EQ(first->result()->completeness, 100.0);
}

TEST_F(ReadAloudTakeTest, PassageCannotChangeWhileATakeIsRecordedOrScored)
{
    h.makeApp();
    auto session = makeSession();
    const PassageCandidate other = weekendNews(QStringLiteral("我们去公园散步。"));
    h.capture.playTo(0);
    runTask(session->start(false));
    // Each of these would change the passage under a running take, so they return false and leave
    // phase and selection as they were.
    EXPECT_FALSE(session->select(other));
    EXPECT_FALSE(session->readAgain());
    EXPECT_FALSE(session->backToChoosing());
    EXPECT_EQ(session->phase(), ReadAloudPhase::recording);
    EXPECT_EQ(session->selected()->passage, kPassage);
    runTask(session->start(false)); // from recording: nothing
    EXPECT_EQ(session->phase(), ReadAloudPhase::recording);

    // stop() may run to its end without ever suspending, so the refusals are
    // tried the moment the session enters scoring, from its own notification.
    int scoringChecks = 0;
    QObject guard;
    observe(session.get(), &guard, [&](ReadAloudSession::Field field) {
        if (field != ReadAloudSession::Field::Phase || session->phase() != ReadAloudPhase::scoring)
            return;
        ++scoringChecks;
        EXPECT_FALSE(session->select(other));
        EXPECT_FALSE(session->readAgain());
        EXPECT_FALSE(session->backToChoosing());
        EXPECT_FALSE(session->open(RecordEntry(RecordMeta("x", ModuleKind::readAloud, QDateTime()), "/nowhere")));
        // Scoring cannot be cancelled: the refusal ends at once, without
        // waiting on the recorder.
        QCoro::Task<void> cancelling = session->cancel();
        EXPECT_TRUE(cancelling.isReady());
        EXPECT_EQ(session->phase(), ReadAloudPhase::scoring);
        EXPECT_EQ(session->selected()->passage, kPassage);
    });
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    // Proves that the checks in the callback really ran, and that scoring is entered once per
    // take.
    EXPECT_EQ(scoringChecks, 1);
    EXPECT_EQ(session->phase(), ReadAloudPhase::done);
    EXPECT_EQ(session->entry()->meta.source->passage, kPassage);
    // Between takes the passage changes again.
    EXPECT_TRUE(session->select(other));
    EXPECT_EQ(session->phase(), ReadAloudPhase::ready);
}

TEST_F(ReadAloudTakeTest, HalfSavedAttemptKeepsItsFirstMetadataAndIsNotCounted)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    h.capture.playTo(0);
    runTask(session->start(false));
    // A copy of the entry as first written, before there is a score or a source, to compare with
    // after the failed save.
    const RecordEntry started = *session->entry();
    // "scores.json" cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir(started.directory).mkdir(QStringLiteral("scores.json")));
    const qint64 revision = app.historyRevision();
    ASSERT_TRUE(h.playAll());
    runTask(session->stop());
    // A failed save does not undo the scoring: the learner still sees the result, with the failure
    // in the message.
    EXPECT_EQ(session->phase(), ReadAloudPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix));
    EXPECT_EQ(session->result()->completeness, 100.0);
    // The entry in memory must not run ahead of the disk, so it keeps the first metadata as well.
    EXPECT_EQ(session->entry(), started);
    EXPECT_EQ(app.historyRevision(), revision);
    // "meta.json" was never rewritten: the history does not list a scored
    // attempt that cannot be opened.
    const RecordMeta onDisk = RecordMeta::decode(readFile(QDir(started.directory).filePath("meta.json")));
    EXPECT_EQ(onDisk, started.meta);
    EXPECT_FALSE(onDisk.totalScore.has_value());
    EXPECT_FALSE(onDisk.source.has_value());
}

TEST_F(ReadAloudTakeTest, ATakeWhoseSaveFailedIsSavedOnceMoreWhenLeftAndOtherwiseKeptWhereItIs)
{
    enum class Leave { readAgain, backToChoosing, nextPassage, sessionEnds };
    struct Case {
        const char *name;
        Leave leave;
        bool mended;
    };
    // "Mended" means the blocking folder is removed before the learner leaves, so the second save
    // can succeed. The cases cover three ways of leaving within a live session and the end of the
    // session itself.
    const Case cases[] = {{"read again, mended", Leave::readAgain, true},
                          {"back to choosing, still failing", Leave::backToChoosing, false},
                          {"next passage, still failing", Leave::nextPassage, false},
                          {"session ends, still failing", Leave::sessionEnds, false},
                          {"session ends, mended", Leave::sessionEnds, true}};
    AppState &app = h.makeApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one user folder and the mended ones add a record, so each case compares
        // with the list as it stood at its own start.
        const QList<RecordEntry> before = records();
        auto session = makeSession();
        h.capture.playTo(0);
        runTask(session->start(false));
        ASSERT_EQ(session->phase(), ReadAloudPhase::recording);
        const RecordEntry started = *session->entry();
        const QString blocker = QDir(started.directory).filePath(QStringLiteral("scores.json"));
        ASSERT_TRUE(QDir().mkdir(blocker));
        ASSERT_TRUE(h.playAll());
        runTask(session->stop());
        ASSERT_EQ(session->phase(), ReadAloudPhase::done);
        ASSERT_TRUE(session->message().has_value());
        EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::saveFailedPrefix));
        EXPECT_TRUE(session->message()->endsWith(ReadAloudTake::unsavedNote));
        // The unsaved take is not listed, yet its audio is on disk; a later save has something to
        // complete.
        EXPECT_EQ(records(), before);
        ASSERT_TRUE(QFileInfo::exists(started.audioURL()));
        if (c.mended) {
            ASSERT_TRUE(QDir().rmdir(blocker));
        }
        // Read after the failed save, so that only the second attempt can account for a change.
        const qint64 revision = app.historyRevision();

        switch (c.leave) {
        case Leave::readAgain: ASSERT_TRUE(session->readAgain()); break;
        case Leave::backToChoosing: ASSERT_TRUE(session->backToChoosing()); break;
        case Leave::nextPassage: ASSERT_TRUE(session->select(weekendNews(QStringLiteral("我们去公园散步。")))); break;
        case Leave::sessionEnds:
            // Two pointers keep the session alive, the fixture's list and the local one. Both are
            // dropped and the posted deletions delivered, so that the session's last work is over
            // before the records are read.
            sessions.clear();
            session.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            break;
        }

        const QList<RecordEntry> after = records();
        if (c.mended) {
            ASSERT_EQ(after.size(), before.size() + 1);
            const RecordEntry &saved = after.last();
            // The second save completes the folder of the take itself instead of making a new one.
            EXPECT_EQ(saved.directory, started.directory);
            EXPECT_EQ(saved.meta.source->passage, kPassage);
            EXPECT_TRUE(saved.meta.totalScore.has_value());
            // The blocker's path now has to be a real file with scores in it: readFile() gives
            // nothing for a folder, so a blocker still in place would fail here.
            EXPECT_FALSE(readFile(blocker).isEmpty());
            // The pointer is null in the cases where the session ended; for those only the files
            // are checked, not the revision.
            if (session) {
                EXPECT_EQ(app.historyRevision(), revision + 1);
            }
        } else {
            // The second failure deletes nothing: the recording stays, the
            // learner hears where (also when the session ends, at its next
            // start), and the next start finds it.
            EXPECT_EQ(after, before);
            if (session) {
                expectLeftUnsaved(app, started);
            } else {
                EXPECT_GT(QFileInfo(started.audioURL()).size(), 0);
                // Runs the recovery on the user's folder, as the next start would; the take must
                // be among those it reports as kept.
                EXPECT_TRUE(UnfinishedTakes::recover(app.userURL()).kept.contains(started.directory));
            }
            EXPECT_EQ(app.historyRevision(), revision);
        }
        // The error belongs to the app, which all cases share, so one left standing could be taken
        // for the next case's.
        app.setLastError(std::nullopt);
    }
}

TEST_F(ReadAloudTakeTest, AnAudioFileThatCouldNotBeFinishedIsReportedAndTheTakeIsKept)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    h.capture.playTo(0);
    runTask(session->start(false));
    ASSERT_EQ(session->phase(), ReadAloudPhase::recording);
    const RecordEntry started = *session->entry();
    ASSERT_TRUE(h.playAll());
    {
        // The disk fills up as the recorder finishes the file; the small
        // records still fit.
        const FileSizeLimit full(8192);
        runTask(session->stop());
    }
    EXPECT_EQ(session->phase(), ReadAloudPhase::done);
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(session->message()->startsWith(QStringLiteral("录音文件没能写完整（")))
        << session->message()->toStdString();
    EXPECT_TRUE(session->message()->contains(QStringLiteral("识别出的文字照常保存")))
        << session->message()->toStdString();
    // Scored and saved all the same, the transcript with it.
    ASSERT_TRUE(session->result().has_value());
    // Alignment scores the recognised text and not the audio file, so a damaged recording does not
    // lower the result.
    EXPECT_EQ(session->result()->completeness, 100.0);
    const QList<RecordEntry> listed = records();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().directory, started.directory);
    EXPECT_EQ(readFile(QDir(started.directory).filePath(QStringLiteral("transcript.txt"))),
              kSentences.join(QLatin1Char('\n')).toUtf8());
    // The session's own message already reports the problem, so it must not appear a second time
    // as an error of the app.
    EXPECT_EQ(app.lastError(), std::nullopt);
}

TEST_F(ReadAloudTakeTest, NextTakeStopsThePlaybackOfThePreviousOne)
{
    h.makeApp();
    auto session = makeSession();
    fullTake(*session);
    ASSERT_EQ(session->phase(), ReadAloudPhase::done);
    session->playback().toggle(QUrl::fromLocalFile(session->entry()->audioURL()));
    ASSERT_FALSE(session->playback().loadedUrl().isEmpty());
    // The next passage of a bank is chosen while the recording plays on.
    ASSERT_TRUE(session->select(weekendNews(QStringLiteral("我们去公园散步。"))));
    ASSERT_FALSE(session->playback().loadedUrl().isEmpty());
    h.capture.playTo(0);
    runTask(session->start(false));
    EXPECT_EQ(session->phase(), ReadAloudPhase::recording);
    // The recording is unloaded and not merely paused, so the old take does not play into the new
    // one.
    EXPECT_TRUE(session->playback().loadedUrl().isEmpty());
    EXPECT_FALSE(session->playback().isPlaying());
    runTask(session->cancel());
}

TEST_F(ReadAloudTakeTest, StartFailuresLeaveNoRecordBehind)
{
    AppState &app = h.makeApp();
    auto session = makeSession();
    h.capture.setFailStart(true);
    runTask(session->start(false));
    EXPECT_EQ(session->phase(), ReadAloudPhase::ready);
    // The device's reason follows the same opening as other refused starts, and the session is
    // back in ready for another try.
    EXPECT_EQ(session->message(), QString("无法开始录音：输入设备无法启动"));
    EXPECT_FALSE(session->entry().has_value());
    // Whatever start() had prepared for the take must be gone once the device fails, and the
    // recorder must be free again.
    EXPECT_TRUE(userHasNoRecordFolder());
    EXPECT_FALSE(app.recorder().isRecording());
}

TEST_F(ReadAloudTakeTest, RealRecognizerOnAFakeStreamingModel)
{
    // The session over sherpa-onnx with the generated model, which hears
    // each noise burst as "你".
    h.useRealRecognizer();
    // Replaces the spoken default with 6.0 seconds holding four bursts of half a second, 0.8
    // seconds apart. Four characters heard are more than the three a take needs, so it is kept.
    h.capture.setSamples(noiseBursts(6.0, {{0.5, 1.0}, {1.8, 2.3}, {3.1, 3.6}, {4.4, 4.9}}));
    h.makeApp();
    auto session = makeSession(weekendNews(QStringLiteral("你说你好，你来你去。")));
    fullTake(*session);
    ASSERT_EQ(session->phase(), ReadAloudPhase::done) << session->message().value_or(QString()).toStdString();
    const RecordEntry &entry = *session->entry();
    EXPECT_EQ(entry.meta.durationSeconds, 6.0);
    EXPECT_EQ(entry.meta.asrModel, SessionEnvironment::streamingModelName);
    const QString transcript = QString::fromUtf8(readFile(QDir(entry.directory).filePath("transcript.txt")));
    // The characters are counted instead of comparing the whole text, so it does not matter how
    // the recogniser divides them into finals and therefore lines.
    EXPECT_EQ(transcript.count(QStringLiteral("你")), 4) << transcript.toStdString();
    // The passage has eight characters to read and only the four "你" can be heard, so the test
    // asks for some score and not for a particular one.
    EXPECT_GT(session->result()->total, 0.0);
}
