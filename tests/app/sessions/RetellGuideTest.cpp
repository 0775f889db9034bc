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
    // The wait step comes before the send step, so the client has a request in flight but no
    // content until the test calls server.open() with the same gate number. That gives a test time
    // to change the session while a reply is pending.
    reply.body = {FakeChatServer::Step::waitFor(gate), FakeChatServer::Step::send(completion(content))};
    return reply;
}

// Holds one bool per recorded change, telling whether the field that changed was GuideLoading; it
// is not the value of the flag. A log of GuideLoading, GuideRetry gives {true, false}, so
// contains(true) means that loading was announced at least once.
QList<bool> loadingValues(const test::FieldLog<RetellGuideLoader> &spy, const RetellGuideLoader &guideLoader)
{
    Q_UNUSED(guideLoader);
    QList<bool> out;
    for (const RetellGuideLoader::Field field : spy.fields())
        out.append(field == RetellGuideLoader::Field::GuideLoading);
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
    // begin() returns before the reply is in, and the guide and the loading flag are separate
    // fields, so both are awaited. The assertion also protects the dereference of guide() that
    // follows.
    ASSERT_TRUE(waitUntil(
        [&] { return session->guideLoader().guide().has_value() && !session->guideLoader().guideLoading(); }));
    EXPECT_EQ(*session->guideLoader().guide(), RetellGuide::fromJson(guideObject()));
    EXPECT_FALSE(session->guideLoader().guideError().has_value());
    EXPECT_FALSE(session->guideLoader().guideFailed());
    ASSERT_EQ(server.requests().size(), 1u);

    // The name: the first 12 bytes of SHA-256 of the built-in guide
    // template's fingerprint followed by the passage.
    const QByteArray key = (LLMJSON::fingerprint(DefaultPrompts::retellGuide()) + kRetellPassage).toUtf8();
    // Twelve bytes become 24 hex digits before ".json". The link and title are not part of the
    // key, so articles with the same passage share one file, while a template with another
    // fingerprint gets another name.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(12).toHex()) + ".json";
    const QString expected = QDir(h.configDirectory()).filePath(QStringLiteral("guide-cache/") + name);
    EXPECT_EQ(session->guideLoader().guideCachePath(kRetellPassage, DefaultPrompts::retellGuide()), expected);
    ASSERT_TRUE(QFileInfo::exists(expected));
    // The file is parsed and compared as a guide, so key order and white space in the stored JSON
    // do not matter.
    EXPECT_EQ(RetellGuide::fromJson(QJsonDocument::fromJson(readBytes(expected)).object()),
              *session->guideLoader().guide());

    // Another session (as after a restart), another link, the same passage:
    // the guide comes from the cache at once, no request, no loading.
    auto other = makeSession();
    // The log is attached before the mode and passage are set; a load that started and finished
    // inside begin() would otherwise go unseen.
    test::FieldLog<RetellGuideLoader> changes(other->guideLoader());
    other->setMode(RetellMode::guided);
    ASSERT_TRUE(other->begin(
        RetellSource{std::nullopt, retellNews(kRetellPassage, QStringLiteral("https://mirror.example/a"))}));
    // Lets queued work run first, so that a load started late would still show up in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(other->guideLoader().guide(), session->guideLoader().guide());
    EXPECT_FALSE(loadingValues(changes, other->guideLoader()).contains(true));
    EXPECT_EQ(server.requests().size(), 1u);

    // Forced, the model is asked again and the file replaced.
    server.enqueue(plainReply(jsonText(guideObject(QStringLiteral("新的思路")))));
    // The cache file for this passage exists by now, so only the true argument makes the loader
    // send a request.
    runTask(other->guideLoader().loadGuide(true));
    EXPECT_EQ(other->guideLoader().guide()->outline, QStringLiteral("新的思路"));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(RetellGuide::fromJson(QJsonDocument::fromJson(readBytes(expected)).object()).outline,
              QStringLiteral("新的思路"));
}

TEST_F(RetellGuideTest, FailedAttemptsAreRetriedTwiceAndAGuideShownStaysAfterAFailedRegeneration)
{
    makeApp();
    auto session = sessionOn();
    QList<int> retries;
    // The value is read at the moment of the notification, so the list records the sequence the
    // counter went through and not just where it ended.
    observe(&session->guideLoader(), &session->guideLoader(), [&](RetellGuideLoader::Field field) {
        if (field == RetellGuideLoader::Field::GuideRetry)
            retries.append(session->guideLoader().guideRetry());
    });

    // First attempt fails, the second succeeds.
    server.enqueue(FakeChatServer::Reply::plain(500, "busy"));
    server.enqueue(plainReply(jsonText(guideObject())));
    runTask(session->guideLoader().loadGuide(false));
    // One failure moves the counter to 1, and the success that follows announces no return to 0.
    // That is why the next load begins with a reset.
    EXPECT_EQ(retries, QList<int>{1});
    EXPECT_TRUE(session->guideLoader().guide().has_value());
    EXPECT_FALSE(session->guideLoader().guideError().has_value());
    EXPECT_FALSE(session->guideLoader().guideFailed());
    EXPECT_FALSE(session->guideLoader().guideLoading());

    // All three attempts of a forced regeneration fail.
    retries.clear();
    // A copy, taken before the regeneration, so that the final comparison does not depend on what
    // the loader does with its own guide.
    const RetellGuide shown = *session->guideLoader().guide();
    // Three different bodies make it possible to tell which failure is reported: the check for
    // "three" below shows that it is the last one.
    server.enqueue(FakeChatServer::Reply::plain(500, "one"));
    server.enqueue(FakeChatServer::Reply::plain(500, "two"));
    server.enqueue(FakeChatServer::Reply::plain(503, "three"));
    runTask(session->guideLoader().loadGuide(true));
    // 0 at the start, 1 and 2 after the first two failures, and 0 again once the third attempt has
    // failed and no retry is left.
    EXPECT_EQ(retries, (QList<int>{0, 1, 2, 0})); // reset when the regeneration starts
    EXPECT_TRUE(session->guideLoader().guideFailed());
    EXPECT_FALSE(session->guideLoader().guideLoading());
    ASSERT_TRUE(session->guideLoader().guideError().has_value());
    EXPECT_TRUE(session->guideLoader().guideError()->contains(QStringLiteral("three")))
        << session->guideLoader().guideError()->toStdString();
    EXPECT_EQ(session->guideLoader().guide(), shown);
    // Two requests from the first load and three from the regeneration; sessionOn() without a mode
    // therefore sent none itself.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(RetellGuideTest, AGuideForAPassageLeftMeanwhileIsDroppedAndTheNewPassagesGuideLoaded)
{
    makeApp();
    const QString secondPassage = QStringLiteral("明天下雨，我们在家读书写字。");
    // The last two strings joined together give exactly secondPassage.
    const QJsonObject secondGuide =
        guideObject(QStringLiteral("下雨 → 读书"), QStringLiteral("明天下雨，"), QStringLiteral("我们在家读书写字。"));
    // The order matters: the first request gets the held reply, and the second passage's load,
    // which waits for the running one, gets the plain one.
    server.enqueue(heldReply(1, jsonText(guideObject())));
    server.enqueue(plainReply(jsonText(secondGuide)));
    auto session = sessionOn(retellNews(), RetellMode::guided);
    ASSERT_TRUE(session->guideLoader().guideLoading());

    // Another passage while the first guide is being written: its own load
    // waits for the running one.
    ASSERT_TRUE(session->begin(
        RetellSource{std::nullopt, retellNews(secondPassage, QStringLiteral("https://news.example/rain"))}));
    EXPECT_TRUE(session->guideLoader().guideLoading());
    EXPECT_FALSE(session->guideLoader().guide().has_value());
    server.open(1);
    // This has to outlast both loads. Were the flag to drop between them, the wait could end
    // before the second guide is there and the next check would fail.
    ASSERT_TRUE(waitUntil([&] { return !session->guideLoader().guideLoading(); }));
    EXPECT_EQ(session->guideLoader().guide(), RetellGuide::fromJson(secondGuide));
    EXPECT_EQ(server.requests().size(), 2u);
    // The late result is not written to disk either, so the first passage still has no cached
    // guide. The next part relies on that.
    EXPECT_FALSE(
        QFileInfo::exists(session->guideLoader().guideCachePath(kRetellPassage, DefaultPrompts::retellGuide())));
    EXPECT_TRUE(QFileInfo::exists(session->guideLoader().guideCachePath(secondPassage, DefaultPrompts::retellGuide())));

    // Left guided mode meanwhile: nothing more is loaded.
    server.enqueue(heldReply(2, jsonText(guideObject())));
    // Uses the first passage again. With a cached guide there would be no request to hold back and
    // the loading check below would fail.
    auto other =
        sessionOn(retellNews(kRetellPassage, QStringLiteral("https://news.example/other")), RetellMode::guided);
    ASSERT_TRUE(other->guideLoader().guideLoading());
    other->setMode(RetellMode::normal);
    ASSERT_TRUE(
        other->begin(RetellSource{std::nullopt, retellNews(QStringLiteral("第三段文字，不会有思路。"), QString())}));
    server.open(2);
    ASSERT_TRUE(waitUntil([&] { return !other->guideLoader().guideLoading(); }));
    EXPECT_FALSE(other->guideLoader().guide().has_value());
    // A result dropped because its passage was left does not count as a failure.
    EXPECT_FALSE(other->guideLoader().guideFailed());
    // Two requests from the first part and one here; the third passage caused none.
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
    runTask(session->guideLoader().generateExample());
    session->guideLoader().setExampleStructure(RetellStructure::minimal);
    server.enqueue(plainReply(minimal));
    runTask(session->guideLoader().generateExample());
    // The structure is taken when the generation starts.
    session->guideLoader().setExampleStructure(RetellStructure::totalPartTotal);
    server.enqueue(heldReply(1, again));
    // The task runs up to its wait for the reply before control returns here, so exampleLoading()
    // is already true and the structure can be changed while the request is held.
    QCoro::Task<void> writing = session->guideLoader().generateExample();
    EXPECT_TRUE(session->guideLoader().exampleLoading());
    session->guideLoader().setExampleStructure(RetellStructure::flashback);
    server.open(1);
    runTask(std::move(writing));

    // The first example was made with the structure set by default, which is 总分总. The later text
    // for that structure replaces it in place, ahead of 极简总结, and flashback, chosen during the
    // generation, gets no entry.
    EXPECT_EQ(session->guideLoader().examples(),
              (QList<RetellGuide::Example>{RetellGuide::Example(QStringLiteral("总分总"), again),
                                           RetellGuide::Example(QStringLiteral("极简总结"), minimal)}));
    EXPECT_FALSE(session->guideLoader().exampleError().has_value());

    // An empty reply is an error, shown as it is, and changes no example.
    server.enqueue(plainReply(QStringLiteral("  ")));
    runTask(session->guideLoader().generateExample());
    ASSERT_TRUE(session->guideLoader().exampleError().has_value());
    EXPECT_TRUE(session->guideLoader().exampleError()->contains(QStringLiteral("示例为空")));
    EXPECT_EQ(session->guideLoader().examples().size(), 2);

    // A new article clears them; the same article keeps them.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    EXPECT_EQ(session->guideLoader().examples().size(), 2);
    // The passage is unchanged but the link is now empty, which makes it a different article. The
    // error left by the empty reply goes together with the examples.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews(kRetellPassage, QString())}));
    EXPECT_TRUE(session->guideLoader().examples().isEmpty());
    EXPECT_FALSE(session->guideLoader().exampleError().has_value());
}
