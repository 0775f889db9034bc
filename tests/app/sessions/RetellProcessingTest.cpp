// The steps on a saved retell attempt on their own, over records written
// directly: what needs a passage, what needs a speech model, and which kind
// of report is read back for which mode.
#include "RetellFixture.h"

#include "sessions/RetellTake.h"

using namespace lark;
using namespace lark::test;

namespace {

using RetellProcessingTest = RetellFixture;

template <class T>
std::optional<QString> notConfigured(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const RetellProcessing::NotConfigured &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

TEST_F(RetellProcessingTest, AnAttemptWithoutPassageIsAnalysedButNotGraded)
{
    AppState &app = makeApp();
    const HistoryStore store(h.userDirectory());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    RecordEntry entry = store.create(ModuleKind::retell, now.addMSecs(-now.time().msec()));
    entry.meta.durationSeconds = 6;
    store.save(entry.meta, entry.directory);
    const QString metaFile = QDir(entry.directory).filePath(QStringLiteral("meta.json"));
    const QByteArray meta = readBytes(metaFile);

    EXPECT_EQ(notConfigured(RetellProcessing::score(entry, QStringLiteral("今天天气很好我们去公园"), app, nullptr)),
              RetellProcessing::noSourceMessage);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QDir(entry.directory).exists(QStringLiteral("llm.json")));

    // No mode recorded: a speech report, with an empty passage as material.
    server.enqueue(plainReply(speechReportReply()));
    const RetellProcessing::Report report =
        runTask(RetellProcessing::analyze(entry, QStringLiteral("今天天气很好我们去公园"), app, nullptr, {}));
    ASSERT_TRUE(std::holds_alternative<SpeechReport>(report));
    EXPECT_TRUE(userMessage(0).contains(QStringLiteral("原稿")));
    EXPECT_FALSE(userMessage(0).contains(kRetellPassage));
    EXPECT_EQ(readBytes(metaFile), meta);
    const std::optional<RetellProcessing::Report> loaded = RetellProcessing::loadReport(entry, app);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(std::get<SpeechReport>(*loaded), std::get<SpeechReport>(report));

    // Reopened once it has a passage: no transcript file gives an empty
    // transcript with the metrics of an empty text, and the report shows.
    RecordEntry withSource = entry;
    withSource.meta.source = retellNews();
    auto session = makeSession();
    ASSERT_TRUE(session->open(withSource));
    EXPECT_EQ(session->transcript(), QString());
    EXPECT_EQ(session->metrics(), SpeechMetrics(QString(), 6));
    EXPECT_FALSE(session->lexicon().has_value());
    EXPECT_FALSE(session->evaluation().has_value());
    EXPECT_EQ(session->report(), std::get<SpeechReport>(report));
    EXPECT_EQ(session->mode(), RetellMode::normal);

    // Only the kind the mode calls for is read back.
    RecordEntry brief = entry;
    brief.meta.retellMode = RetellMode::brief;
    EXPECT_FALSE(RetellProcessing::loadReport(brief, app).has_value());
    QFile::remove(QDir(entry.directory).filePath(QStringLiteral("report.json")));
    EXPECT_FALSE(RetellProcessing::loadReport(entry, app).has_value());
}

TEST_F(RetellProcessingTest, WithoutASpeechModelNothingIsRecordedOrRecognised)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    ASSERT_EQ(session->phase(), RetellSession::Phase::done);
    const RecordEntry entry = *session->entry();
    const QByteArray transcript = readBytes(QDir(entry.directory).filePath(QStringLiteral("transcript.txt")));

    ASSERT_TRUE(QDir(h.modelsDirectory()).removeRecursively());
    app.rescanModels();
    EXPECT_EQ(notConfigured(RetellProcessing::retranscribe(entry, app)), RetellProcessing::noSpeechModelMessage);
    runTask(session->retranscribe());
    EXPECT_EQ(session->message(), RetellProcessing::noSpeechModelMessage);
    EXPECT_EQ(session->phase(), RetellSession::Phase::done);
    EXPECT_EQ(readBytes(QDir(entry.directory).filePath(QStringLiteral("transcript.txt"))), transcript);

    // A new take only says what is missing; no folder is made.
    ASSERT_TRUE(session->begin(*session->source()));
    runTask(session->start());
    EXPECT_EQ(session->phase(), RetellSession::Phase::ready);
    EXPECT_EQ(session->message(), RetellProcessing::noSpeechModelMessage);
    EXPECT_EQ(records().size(), 1);
}
