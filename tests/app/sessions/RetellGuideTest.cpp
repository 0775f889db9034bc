// The guide and example retellings of the retell session: the disk cache
// shared by every passage with the same text, automatic retries, results
// that arrive for a passage no longer shown, and one example per structure.
#include "RetellFixture.h"

#include "config/DefaultPrompts.h"
#include "llm/LLMJSON.h"
#include "support/FieldLog.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSignalSpy>

using namespace lark;
using namespace lark::test;
using RetellPhase = RetellSession::Phase;

namespace {

using RetellGuideTest = RetellFixture;

// The guide reply held back until the test opens the gate.
FakeChatServer::Reply heldReply(int gate, const QString &content)
{
    FakeChatServer::Reply reply;
    reply.body = {FakeChatServer::Step::waitFor(gate), FakeChatServer::Step::send(completion(content))};
    return reply;
}

QList<bool> loadingValues(const test::FieldLog<RetellGuidance> &spy, const RetellGuidance &guidance)
{
    Q_UNUSED(guidance);
    QList<bool> out;
    for (const RetellGuidance::Field field : spy.fields())
        out.append(field == RetellGuidance::Field::GuideLoading);
    return out;
}

} // namespace

TEST_F(RetellGuideTest, AGuideIsCachedByTemplateAndPassageAndFoundAgainWithoutARequest)
{
    makeApp();
    server.enqueue(plainReply(jsonText(guideObject())));
    auto session = makeSession();
    session->setMode(RetellMode::guided);
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    ASSERT_TRUE(
        waitUntil([&] { return session->guidance().guide().has_value() && !session->guidance().guideLoading(); }));
    EXPECT_EQ(*session->guidance().guide(), RetellGuide::fromJson(guideObject()));
    EXPECT_FALSE(session->guidance().guideError().has_value());
    EXPECT_FALSE(session->guidance().guideFailed());
    ASSERT_EQ(server.requests().size(), 1u);

    // The name: the first 12 bytes of SHA-256 of the built-in guide
    // template's fingerprint followed by the passage.
    const QByteArray key = (LLMJSON::fingerprint(DefaultPrompts::retellGuide()) + kRetellPassage).toUtf8();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(12).toHex()) + ".json";
    const QString expected = QDir(h.configDirectory()).filePath(QStringLiteral("guide-cache/") + name);
    EXPECT_EQ(session->guidance().guideCachePath(kRetellPassage, DefaultPrompts::retellGuide()), expected);
    ASSERT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(RetellGuide::fromJson(QJsonDocument::fromJson(readBytes(expected)).object()),
              *session->guidance().guide());

    // Another session (as after a restart), another link, the same passage:
    // the guide comes from the cache at once, no request, no loading.
    auto other = makeSession();
    test::FieldLog<RetellGuidance> changes(other->guidance());
    other->setMode(RetellMode::guided);
    ASSERT_TRUE(other->begin(
        RetellSource{std::nullopt, retellNews(kRetellPassage, QStringLiteral("https://mirror.example/a"))}));
    QCoreApplication::processEvents();
    EXPECT_EQ(other->guidance().guide(), session->guidance().guide());
    EXPECT_FALSE(loadingValues(changes, other->guidance()).contains(true));
    EXPECT_EQ(server.requests().size(), 1u);

    // Forced, the model is asked again and the file replaced.
    server.enqueue(plainReply(jsonText(guideObject(QStringLiteral("新的思路")))));
    runTask(other->guidance().loadGuide(true));
    EXPECT_EQ(other->guidance().guide()->outline, QStringLiteral("新的思路"));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(RetellGuide::fromJson(QJsonDocument::fromJson(readBytes(expected)).object()).outline,
              QStringLiteral("新的思路"));
}

TEST_F(RetellGuideTest, FailedAttemptsAreRetriedTwiceAndAGuideShownStaysAfterAFailedRegeneration)
{
    makeApp();
    auto session = sessionOn();
    QList<int> retries;
    observe(&session->guidance(), &session->guidance(), [&](RetellGuidance::Field field) {
        if (field == RetellGuidance::Field::GuideRetry)
            retries.append(session->guidance().guideRetry());
    });

    // First attempt fails, the second succeeds.
    server.enqueue(FakeChatServer::Reply::plain(500, "busy"));
    server.enqueue(plainReply(jsonText(guideObject())));
    runTask(session->guidance().loadGuide(false));
    EXPECT_EQ(retries, QList<int>{1});
    EXPECT_TRUE(session->guidance().guide().has_value());
    EXPECT_FALSE(session->guidance().guideError().has_value());
    EXPECT_FALSE(session->guidance().guideFailed());
    EXPECT_FALSE(session->guidance().guideLoading());

    // All three attempts of a forced regeneration fail.
    retries.clear();
    const RetellGuide shown = *session->guidance().guide();
    server.enqueue(FakeChatServer::Reply::plain(500, "one"));
    server.enqueue(FakeChatServer::Reply::plain(500, "two"));
    server.enqueue(FakeChatServer::Reply::plain(503, "three"));
    runTask(session->guidance().loadGuide(true));
    EXPECT_EQ(retries, (QList<int>{0, 1, 2, 0})); // reset when the regeneration starts
    EXPECT_TRUE(session->guidance().guideFailed());
    EXPECT_FALSE(session->guidance().guideLoading());
    ASSERT_TRUE(session->guidance().guideError().has_value());
    EXPECT_TRUE(session->guidance().guideError()->contains(QStringLiteral("three")))
        << session->guidance().guideError()->toStdString();
    EXPECT_EQ(session->guidance().guide(), shown);
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(RetellGuideTest, AGuideForAPassageLeftMeanwhileIsDroppedAndTheNewPassagesGuideLoaded)
{
    makeApp();
    const QString secondPassage = QStringLiteral("明天下雨，我们在家读书写字。");
    const QJsonObject secondGuide =
        guideObject(QStringLiteral("下雨 → 读书"), QStringLiteral("明天下雨，"), QStringLiteral("我们在家读书写字。"));
    server.enqueue(heldReply(1, jsonText(guideObject())));
    server.enqueue(plainReply(jsonText(secondGuide)));
    auto session = sessionOn(retellNews(), RetellMode::guided);
    ASSERT_TRUE(session->guidance().guideLoading());

    // Another passage while the first guide is being written: its own load
    // waits for the running one.
    ASSERT_TRUE(session->begin(
        RetellSource{std::nullopt, retellNews(secondPassage, QStringLiteral("https://news.example/rain"))}));
    EXPECT_TRUE(session->guidance().guideLoading());
    EXPECT_FALSE(session->guidance().guide().has_value());
    server.open(1);
    ASSERT_TRUE(waitUntil([&] { return !session->guidance().guideLoading(); }));
    EXPECT_EQ(session->guidance().guide(), RetellGuide::fromJson(secondGuide));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(session->guidance().guideCachePath(kRetellPassage, DefaultPrompts::retellGuide())));
    EXPECT_TRUE(QFileInfo::exists(session->guidance().guideCachePath(secondPassage, DefaultPrompts::retellGuide())));

    // Left guided mode meanwhile: nothing more is loaded.
    server.enqueue(heldReply(2, jsonText(guideObject())));
    auto other =
        sessionOn(retellNews(kRetellPassage, QStringLiteral("https://news.example/other")), RetellMode::guided);
    ASSERT_TRUE(other->guidance().guideLoading());
    other->setMode(RetellMode::normal);
    ASSERT_TRUE(
        other->begin(RetellSource{std::nullopt, retellNews(QStringLiteral("第三段文字，不会有思路。"), QString())}));
    server.open(2);
    ASSERT_TRUE(waitUntil([&] { return !other->guidance().guideLoading(); }));
    EXPECT_FALSE(other->guidance().guide().has_value());
    EXPECT_FALSE(other->guidance().guideFailed());
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(RetellGuideTest, ExamplesKeepOnePerStructureInTheOrderTheyWereFirstMade)
{
    makeApp();
    auto session = sessionOn();
    const QString first = QStringLiteral("先说天气很好，再说去公园散步，最后总结心情。");
    const QString minimal = QStringLiteral("天气很好，我们就去公园散了散步。");
    const QString again = QStringLiteral("总的来说天气很好，我们去了公园散步，很开心。");

    server.enqueue(plainReply(first));
    runTask(session->guidance().generateExample());
    session->guidance().setExampleStructure(RetellStructure::minimal);
    server.enqueue(plainReply(minimal));
    runTask(session->guidance().generateExample());
    // The structure is taken when the generation starts.
    session->guidance().setExampleStructure(RetellStructure::totalPartTotal);
    server.enqueue(heldReply(1, again));
    QCoro::Task<void> writing = session->guidance().generateExample();
    EXPECT_TRUE(session->guidance().exampleLoading());
    session->guidance().setExampleStructure(RetellStructure::flashback);
    server.open(1);
    runTask(std::move(writing));

    EXPECT_EQ(session->guidance().examples(),
              (QList<RetellGuide::Example>{RetellGuide::Example(QStringLiteral("总分总"), again),
                                           RetellGuide::Example(QStringLiteral("极简总结"), minimal)}));
    EXPECT_FALSE(session->guidance().exampleError().has_value());

    // An empty reply is an error, shown as it is, and changes no example.
    server.enqueue(plainReply(QStringLiteral("  ")));
    runTask(session->guidance().generateExample());
    ASSERT_TRUE(session->guidance().exampleError().has_value());
    EXPECT_TRUE(session->guidance().exampleError()->contains(QStringLiteral("示例为空")));
    EXPECT_EQ(session->guidance().examples().size(), 2);

    // A new article clears them; the same article keeps them.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    EXPECT_EQ(session->guidance().examples().size(), 2);
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews(kRetellPassage, QString())}));
    EXPECT_TRUE(session->guidance().examples().isEmpty());
    EXPECT_FALSE(session->guidance().exampleError().has_value());
}
