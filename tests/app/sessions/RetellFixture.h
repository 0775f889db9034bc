/*
 * Builds one short retelling world that the session tests reuse: a passage, the speech and
 * recognition that match it, and model replies written as JSON. A test makes the application
 * first, then a session on a news source, queues replies on the fake server and runs a take. The
 * stop at the end of a take saves the attempt and goes on to grade it, so the reply has to be
 * queued by then. Results are read back from the session, from the requests the server received,
 * or from the files on disk.
 */
#pragma once
// What the retell session tests share: the session harness (private folders,
// the microphone playing an espeak-ng reading, the scripted recogniser), the
// fake chat-completions server the configured profile points at, the
// replies a model would give, and a take run from start to its end.
#include "evaluation/RetellGuide.h"
#include "sessions/RetellSession.h"
#include "storage/HistoryStore.h"
#include "support/ChatReplies.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace lark::test {

inline const QString kRetellPassage = QStringLiteral("今天天气很好，我们去公园散步。");
// The passage as recognised, one entry per segment and without punctuation. A session joins
// segments with a line feed, so a take's transcript is "今天天气很好\n我们去公园散步". Its 13 Chinese
// characters are enough for normal mode, whereas nine are refused as too little.
inline const QStringList kRetellSentences{QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步")};
inline const QString kRetellLink = QStringLiteral("https://news.example/weekend");

// Equal arguments give equal values, so a test can compare a session's or a record's source with a
// fresh retellNews(). The title is the same for every passage; only text and link tell two sources
// apart.
inline NewsSource retellNews(const QString &passage = kRetellPassage, const QString &link = kRetellLink)
{
    return NewsSource(QStringLiteral("周末"), link, passage);
}

// A grade as the model writes it.
inline QString gradeReply(double coverage = 90)
{
    // Only coverage varies, which is enough to make a second grading differ from the first, as
    // with gradeReply(60) after the default 90.
    return jsonText(QJsonObject{{"coverage", coverage},
                                {"accuracy", 80},
                                {"fluency", 70},
                                {"expression", 60},
                                {"missed_points", QJsonArray{QStringLiteral("散步的地点")}},
                                {"wrong_points", QJsonArray{}},
                                {"suggestion", QStringLiteral("把地点说清楚")}});
}

inline QString speechReportReply()
{
    const auto dimension = [](double score, const QString &comment) {
        return QJsonObject{{"score", score}, {"comment", comment}};
    };
    // The quote is the first entry of kRetellSentences, so it really occurs in the transcript of a
    // default take. Tests recognise a saved report by its focus text, so changing that breaks
    // them.
    return jsonText(QJsonObject{{"logic", dimension(80, QStringLiteral("有主线"))},
                                {"directness", dimension(70, QStringLiteral("直接"))},
                                {"vocabulary", dimension(75, QStringLiteral("用词准确"))},
                                {"highlights", QJsonArray{QJsonObject{{"quote", QStringLiteral("今天天气很好")},
                                                                      {"comment", QStringLiteral("开门见山")}}}},
                                {"focus", QStringLiteral("多用连接词")}});
}

inline QString briefReportReply()
{
    const auto dimension = [](double score, const QString &comment) {
        return QJsonObject{{"score", score}, {"comment", comment}};
    };
    return jsonText(QJsonObject{{"core", dimension(80, QStringLiteral("抓住了"))},
                                {"accuracy", dimension(90, QStringLiteral("准确"))},
                                {"concise", dimension(85, QStringLiteral("简洁"))},
                                {"wording", dimension(70, QStringLiteral("可以"))},
                                {"thinking", QJsonArray{QStringLiteral("先找主语")}},
                                {"samples", QJsonArray{QJsonObject{{"text", QStringLiteral("天气好我们去公园散步")},
                                                                   {"angle", QStringLiteral("事件")}}}},
                                {"focus", QStringLiteral("动词")}});
}

// A guide whose segments cover the passage.
inline QJsonObject guideObject(const QString &outline = QStringLiteral("天气 → 散步"),
                               const QString &first = QStringLiteral("今天天气很好，"),
                               const QString &second = QStringLiteral("我们去公园散步。"))
{
    // The default segments keep their punctuation and joined together equal kRetellPassage
    // exactly: 7 + 8 = 15 characters. Passing another first or second text gives a guide that no
    // longer matches the passage.
    return QJsonObject{{"outline", outline},
                       {"segments", QJsonArray{QJsonObject{{"text", first},
                                                           {"role", QStringLiteral("背景")},
                                                           {"note", QStringLiteral("先说天气")},
                                                           {"keywords", QJsonArray{QStringLiteral("天气")}}},
                                               QJsonObject{{"text", second},
                                                           {"role", QStringLiteral("事件")},
                                                           {"note", QStringLiteral("再说去哪")},
                                                           {"keywords", QJsonArray{QStringLiteral("公园")}}}}},
                       {"examples", QJsonArray{}}};
}

class RetellFixture : public ::testing::Test {
protected:
    RetellFixture()
    {
        // Speech and script are set separately and must tell the same story. The 5.0 is the length
        // in seconds that tests expect in the speech metrics; a test may replace the script later,
        // for example before recognising again.
        h.capture.load(SessionEnvironment::speechWav(kRetellPassage, 5.0));
        h.recognition.setScript(RecognitionScript::reading(kRetellSentences));
    }
    ~RetellFixture() override
    {
        // Sessions go first, while the harness and the server they use still exist. Objects
        // released through deleteLater() are then destroyed by the next line, since no event loop
        // runs any more to do it.
        sessions.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The harness's configuration with one profile on the fake server (none
    // at all when `withProfile` is false: not even the built-in local one).
    AppConfig configuration(bool stream, bool withProfile = true) const
    {
        AppConfig config = h.config();
        config.llmProfiles.clear();
        if (withProfile) {
            LLMProfile profile(QStringLiteral("P"), QStringLiteral("评分"), server.baseURL(), QStringLiteral("sk-test"),
                               QStringLiteral("grader-model"));
            profile.stream = stream;
            config.llmProfiles = {profile};
        }
        return config;
    }
    AppState &makeApp(bool stream = false, bool withProfile = true)
    {
        AppState &app = h.makeApp(configuration(stream, withProfile));
        // Loading always adds the built-in local profile; a configuration
        // without any profile exists only in memory.
        if (!withProfile)
            app.updateConfig([](AppConfig &config) { config.llmProfiles.clear(); });
        return app;
    }

    std::shared_ptr<RetellSession> makeSession()
    {
        auto session = RetellSession::create(h.app(), h.players.factory());
        // The fixture keeps a share of every session, so one made in a loop or dropped by its test
        // lives on until the destructor.
        sessions.push_back(session);
        return session;
    }
    std::shared_ptr<RetellSession> sessionOn(const NewsSource &source = retellNews(),
                                             RetellMode mode = RetellMode::normal,
                                             const std::optional<QString> &parentID = std::nullopt)
    {
        auto session = makeSession();
        session->setMode(mode);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // A refused begin() is reported, and the session is returned all the same.
        EXPECT_TRUE(session->begin(RetellSource{parentID, source}));
        return session;
    }

    // Records the whole fixture and stops (which saves and grades).
    void take(RetellSession &session)
    {
        runTask(session.start());
        // A failed ASSERT leaves only this method, not the test that called it, so callers check
        // the phase again afterwards.
        ASSERT_EQ(session.phase(), RetellSession::Phase::recording)
            << session.message().value_or(QString()).toStdString();
        ASSERT_TRUE(h.playAll());
        runTask(session.stop());
    }

    // Every record of the user, oldest first.
    QList<RecordEntry> records() const
    {
        // A new store on each call reads the user's folder itself, independent of what the
        // application or session holds in memory.
        const HistoryStore store(h.userDirectory());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<RecordEntry> out;
        // Days are flattened into one list, so its size counts attempts, not days. Two days either
        // side of now leave room for midnight and the offset between UTC and local time.
        for (const QList<RecordEntry> &day : store.records(now.addDays(-2), now.addDays(2)))
            out += day;
        return out;
    }
    static RecordMeta metaOnDisk(const RecordEntry &entry)
    {
        // Only the entry's directory is used. Its own meta is a copy from when the entry was
        // taken, which lets tests compare then with now.
        return RecordMeta::decode(readBytes(QDir(entry.directory).filePath(QStringLiteral("meta.json"))));
    }

    // The user message of the n-th request.
    QString userMessage(size_t n) const
    {
        // Counting starts at zero and includes gradings: after one graded take, userMessage(1) is
        // the request that follows it.
        const QJsonArray messages = server.requests().at(n).json()[QStringLiteral("messages")].toArray();
        return messages.last().toObject()[QStringLiteral("content")].toString();
    }

    // Mutable so that the const helpers can call into it. Members are destroyed in reverse order,
    // so being declared first keeps the server alive until the harness is gone.
    mutable FakeChatServer server;
    SessionHarness h;
    std::vector<std::shared_ptr<RetellSession>> sessions;
};

} // namespace lark::test
