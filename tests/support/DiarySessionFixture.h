#pragma once
// Whole spoken-practice takes for the session tests: the microphone plays an
// espeak-ng file, the recogniser replays a script, and the chat server on
// 127.0.0.1 answers the grading, polishing and report requests.
#include "llm/PromptPair.h"
#include "sessions/DiarySession.h"
#include "storage/HistoryStore.h"
#include "support/FakeChatServer.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/SessionHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

namespace lark {
// Readable prompts in failure messages.
inline void PrintTo(const PromptPair &p, std::ostream *os)
{
    *os << "{system: \"" << p.system.toStdString() << "\", user: \"" << p.user.toStdString() << "\"}";
}
} // namespace lark

namespace lark::test {

inline const QStringList kDiarySentences{QStringLiteral("今天上午开了项目例会"), QStringLiteral("下午整理了测试报告")};
inline const QString kDiaryTranscript = kDiarySentences.join(QLatin1Char('\n'));
inline constexpr double kDiarySeconds = 5.0;

// A chat reply holding `content` as the whole message.
inline QByteArray completion(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// One server-sent event carrying `delta`.
inline QByteArray deltaEvent(const QString &delta)
{
    const QJsonObject d{{"content", delta}};
    return "data: "
         + QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", d}}}}}).toJson(QJsonDocument::Compact)
         + "\n\n";
}

inline QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

inline QJsonObject evaluationReply(double coverage = 80, double structure = 70, double expression = 90)
{
    return QJsonObject{{"coverage", coverage},
                       {"structure", structure},
                       {"expression", expression},
                       {"highlights", QJsonArray{QStringLiteral("条理清楚")}},
                       {"issues", QJsonArray{QStringLiteral("细节偏少")}},
                       {"suggestion", QStringLiteral("多举一个例子")}};
}

inline QJsonObject reportReply()
{
    const auto dim = [](int score, const QString &comment) {
        return QJsonObject{{"score", score}, {"comment", comment}};
    };
    return QJsonObject{{"logic", dim(82, QStringLiteral("先总后分"))},
                       {"directness", dim(75, QStringLiteral("观点明确"))},
                       {"vocabulary", dim(68, QStringLiteral("用词偏泛"))},
                       {"highlights", QJsonArray{QJsonObject{{"quote", QStringLiteral("今天上午开了项目例会")},
                                                             {"comment", QStringLiteral("开门见山")}}}},
                       {"focus", QStringLiteral("多用具体数字")}};
}

// The system and user message of a recorded request.
inline PromptPair sentPrompt(const FakeChatServer::Request &request)
{
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    if (messages.size() != 2)
        return {};
    return {messages[0].toObject().value(QStringLiteral("content")).toString(),
            messages[1].toObject().value(QStringLiteral("content")).toString()};
}

class DiarySessionTestBase : public ::testing::Test {
protected:
    DiarySessionTestBase()
    {
        h.capture.load(
            SessionEnvironment::speechWav(QStringLiteral("今天上午开了项目例会，下午整理了测试报告。"), kDiarySeconds));
        h.recognition.setScript(RecognitionScript::reading(kDiarySentences, 0.2, 0.2));
    }
    ~DiarySessionTestBase() override
    {
        sessions.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LLMProfile profile(bool stream = false) const
    {
        LLMProfile p(QStringLiteral("P1"), QStringLiteral("评分"), server.baseURL(), QStringLiteral("sk-test"),
                     QStringLiteral("grader-model"));
        p.stream = stream;
        return p;
    }
    // The harness's configuration with one profile on the chat server first
    // (none when `withProfile` is false).
    AppConfig config(bool withProfile = true, bool stream = false) const
    {
        AppConfig c = h.config();
        c.llmProfiles.clear();
        if (withProfile)
            c.llmProfiles.append(profile(stream));
        return c;
    }
    AppState &makeApp(bool withProfile = true, bool stream = false)
    {
        AppState &app = h.makeApp(config(withProfile, stream));
        // Loading the file always brings the built-in local profile back.
        if (!withProfile)
            app.updateConfig([](AppConfig &c) { c.llmProfiles.clear(); });
        return app;
    }
    std::shared_ptr<DiarySession> makeSession()
    {
        auto session = DiarySession::create(h.app(), h.players.factory());
        sessions.push_back(session);
        return session;
    }
    // Records the whole fixture and stops; grading follows at once.
    void fullTake(DiarySession &session)
    {
        runTask(session.start());
        ASSERT_EQ(session.phase(), DiarySession::Phase::recording)
            << session.message().value_or(QString()).toStdString();
        ASSERT_TRUE(h.playAll());
        runTask(session.stop());
    }
    // A diary take with notes, recorded and graded by the chat server (the
    // grading reply is queued here).
    std::shared_ptr<DiarySession> gradedTake()
    {
        auto session = makeSession();
        session->setWork(QStringLiteral("例会、测试报告"));
        server.enqueue(FakeChatServer::Reply::plain(200, completion(compact(evaluationReply()))));
        fullTake(*session);
        EXPECT_EQ(session->phase(), DiarySession::Phase::done);
        EXPECT_TRUE(session->evaluation().has_value());
        return session;
    }
    // Runs the GUI thread's events until `done` holds (see EventWait.h).
    [[nodiscard]] static bool waitUntil(const std::function<bool()> &done) { return test::waitUntil(done); }
    bool userHasNoRecordFolder() const { return HistoryStore(h.userDirectory()).allDays().isEmpty(); }
    RecordMeta metaOnDisk(const RecordEntry &entry) const
    {
        return RecordMeta::decode(readBytes(QDir(entry.directory).filePath(QStringLiteral("meta.json"))));
    }
    QString textOnDisk(const RecordEntry &entry, const QString &name) const
    {
        return QString::fromUtf8(readBytes(QDir(entry.directory).filePath(name)));
    }
    bool fileExists(const RecordEntry &entry, const QString &name) const
    {
        return QFileInfo::exists(QDir(entry.directory).filePath(name));
    }

    FakeChatServer server;
    SessionHarness h;
    std::vector<std::shared_ptr<DiarySession>> sessions;
};

} // namespace lark::test
