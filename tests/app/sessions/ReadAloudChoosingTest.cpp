// Choosing what to read: the chooser, news candidates, bank passages and the
// next item of a bank, the reader's pinyin row and alignment, reopening saved
// attempts, and the models a take needs.
#include "content/BankStore.h"
#include "content/PassageCandidate.h"
#include "scoring/ReadAloudScorer.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/ReadAloudTake.h"
#include "storage/HistoryStore.h"
#include "support/NewsFixtures.h"
#include "support/NewsTestServer.h"
#include "support/QtPrinters.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

using namespace lark;
using namespace lark::test;
using ReadAloudPhase = ReadAloudSession::Phase;

namespace {

BankCollection sampleBank(bool fixedID = true)
{
    BankCollection bank;
    bank.id = QStringLiteral("poems");
    bank.name = QStringLiteral("古诗");
    bank.importedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    bank.hasFixedID = fixedID;
    bank.items = {
        BankItem(QStringLiteral("a"), QStringLiteral("静夜思"), QStringLiteral("床前明月光。"), std::nullopt,
                 QStringLiteral("https://audio.example/a.mp3"), QStringLiteral("chuáng qián míng yuè guāng"),
                 TextAlign::center),
        BankItem(QStringLiteral("b"), QStringLiteral("春晓"), QStringLiteral("春眠不觉晓，处处闻啼鸟。")),
        BankItem(QStringLiteral("c"), QStringLiteral("登鹳雀楼"), QStringLiteral("白日依山尽。")),
    };
    return bank;
}

PassageCandidate weatherNews(const QString &text = QStringLiteral("今天天气很好。"))
{
    return PassageCandidate(NewsItem{QStringLiteral("天气"), QStringLiteral("https://news.example/1"), std::nullopt,
                                     text, QStringLiteral("新闻")},
                            text);
}

class ReadAloudChoosingTest : public ::testing::Test {
protected:
    explicit ReadAloudChoosingTest(bool streamingModel = true) : h(streamingModel) {}
    ~ReadAloudChoosingTest() override
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ReadAloudSession &make()
    {
        h.makeApp();
        session = ReadAloudSession::create(h.app(), h.players.factory());
        return *session;
    }
    // A saved read-aloud attempt with these scores.
    RecordEntry savedAttempt(const std::optional<NewsSource> &source, const QList<CharScore> &scores, double duration,
                             const QMap<QString, double> &subScores, ModuleKind module = ModuleKind::readAloud)
    {
        const HistoryStore store(h.userDirectory());
        RecordEntry entry = store.create(module, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        entry.meta.source = source;
        entry.meta.durationSeconds = duration;
        entry.meta.totalScore = 80;
        entry.meta.subScores = subScores;
        store.save(entry.meta, entry.directory);
        if (!scores.isEmpty())
            store.save(CharScore::listToJson(scores), QStringLiteral("scores.json"), entry);
        return entry;
    }

    // The next text of the selected passage, looked up afresh.
    static std::optional<PassageCandidate> lookUpNext(ReadAloudSession &s)
    {
        runTask(s.refreshNextBankCandidate());
        return s.nextBankCandidate();
    }

    SessionHarness h;
    std::shared_ptr<ReadAloudSession> session;
};

} // namespace

TEST_F(ReadAloudChoosingTest, ChooserOpensOnceAndChoosingResetsTheReading)
{
    ReadAloudSession &s = make();
    EXPECT_EQ(s.phase(), ReadAloudPhase::idle);
    s.showChooser();
    EXPECT_EQ(s.phase(), ReadAloudPhase::choosing);

    ASSERT_TRUE(s.select(weatherNews(QStringLiteral("今天，天气 OK 好。"))));
    EXPECT_EQ(s.phase(), ReadAloudPhase::ready);
    s.showChooser(); // only from idle
    EXPECT_EQ(s.phase(), ReadAloudPhase::ready);
    QList<CharStatus> statuses;
    for (const CharScore &c : s.chars())
        statuses.append(c.status);
    const CharStatus p = CharStatus::pending, k = CharStatus::skipped;
    EXPECT_EQ(statuses, (QList<CharStatus>{p, p, k, p, p, k, k, k, k, p, k}));
    EXPECT_FALSE(s.result().has_value());
    EXPECT_FALSE(s.entry().has_value());
    EXPECT_EQ(s.align(), TextAlign::left);
    EXPECT_FALSE(s.pinyinChars().has_value());
    EXPECT_FALSE(lookUpNext(s).has_value()); // a news passage

    EXPECT_TRUE(s.readAgain());
    EXPECT_EQ(s.phase(), ReadAloudPhase::ready);
    EXPECT_TRUE(s.backToChoosing());
    EXPECT_EQ(s.phase(), ReadAloudPhase::choosing);
    EXPECT_FALSE(s.selected().has_value());
}

TEST_F(ReadAloudChoosingTest, BankPassagesBringTheirLayoutPinyinAndNextItem)
{
    ReadAloudSession &s = make();
    const BankCollection bank = sampleBank();
    BankStore(h.userDirectory()).save(bank);

    const PassageCandidate first = PassageCandidate::fromBank(bank, bank.items[0]);
    EXPECT_EQ(first.item.link, QString("bank:poems/a"));
    EXPECT_EQ(first.item.feed, QString("古诗"));
    EXPECT_EQ(first.audioURL, QString("https://audio.example/a.mp3"));
    ASSERT_TRUE(s.select(first));
    EXPECT_EQ(s.align(), TextAlign::center);
    s.setAlignOverride(TextAlign::left);
    EXPECT_EQ(s.align(), TextAlign::left);
    const auto pinyin = s.pinyinChars();
    ASSERT_TRUE(pinyin.has_value());
    EXPECT_EQ(pinyin->size(), 6);
    EXPECT_EQ((*pinyin)[0], QString("chuáng"));
    EXPECT_EQ((*pinyin)[5], std::nullopt);

    // In the bank's own order, without wrapping round.
    ASSERT_EQ(lookUpNext(s), PassageCandidate::fromBank(bank, bank.items[1]));
    ASSERT_TRUE(s.select(*s.nextBankCandidate()));
    EXPECT_EQ(s.alignOverride(), std::nullopt);     // cleared by choosing
    EXPECT_EQ(s.nextBankCandidate(), std::nullopt); // another passage: not looked up yet
    ASSERT_EQ(lookUpNext(s), PassageCandidate::fromBank(bank, bank.items[2]));
    ASSERT_TRUE(s.select(*s.nextBankCandidate()));
    EXPECT_EQ(lookUpNext(s), std::nullopt);

    // A bank that no longer holds the item gives no next one.
    ASSERT_TRUE(s.select(first));
    ASSERT_TRUE(lookUpNext(s).has_value());
    BankStore(h.userDirectory()).remove(bank.id);
    EXPECT_EQ(lookUpNext(s), std::nullopt);

    // Pinyin with one syllable too many: no pinyin row.
    PassageCandidate extra = first;
    extra.pinyin = QStringLiteral("chuáng qián míng yuè guāng le");
    ASSERT_TRUE(s.select(extra));
    EXPECT_FALSE(s.pinyinChars().has_value());
}

TEST_F(ReadAloudChoosingTest, NextItemFollowsABankRewrittenWithinOneClockTick)
{
    ReadAloudSession &s = make();
    const BankStore store(h.userDirectory());
    BankCollection bank = sampleBank();
    store.save(bank);
    ASSERT_TRUE(s.select(PassageCandidate::fromBank(bank, bank.items[0])));
    ASSERT_EQ(lookUpNext(s), PassageCandidate::fromBank(bank, bank.items[1]));

    // The second poem gets other lines of the same length, and the file and
    // its folder keep their old times, as a file system with a coarse clock
    // leaves them after a quick rewrite.
    namespace fs = std::filesystem;
    const fs::path folder = QFile::encodeName(store.banksFolder()).toStdString();
    const fs::path file = folder / "poems.json";
    const fs::file_time_type folderTime = fs::last_write_time(folder);
    const fs::file_time_type fileTime = fs::last_write_time(file);
    const std::uintmax_t size = fs::file_size(file);
    bank.items[1] = BankItem(QStringLiteral("b"), QStringLiteral("春晓"), QStringLiteral("夜来风雨声，花落知多少。"));
    store.save(bank);
    fs::last_write_time(file, fileTime);
    fs::last_write_time(folder, folderTime);
    ASSERT_EQ(fs::file_size(file), size);
    ASSERT_EQ(fs::last_write_time(folder), folderTime);

    EXPECT_EQ(lookUpNext(s), PassageCandidate::fromBank(bank, bank.items[1]));
}

TEST_F(ReadAloudChoosingTest, NextItemComesFromTheBankTheLinkNamesAmongSeveral)
{
    ReadAloudSession &s = make();
    const BankStore store(h.userDirectory());
    // Three banks; "older" holds texts with the same content (and hash) as
    // some of "poems", "newer" is the newest import, "hashed" has no fixed id
    // (its links go by content hash).
    const BankCollection poems = sampleBank();
    BankCollection older = sampleBank();
    older.id = QStringLiteral("older");
    older.importedAt = poems.importedAt.addDays(-30);
    older.items = {older.items[2], older.items[0], older.items[1]};
    BankCollection newer = sampleBank();
    newer.id = QStringLiteral("newer");
    newer.importedAt = poems.importedAt.addDays(30);
    newer.items = {BankItem(QStringLiteral("n1"), QStringLiteral("新一"), QStringLiteral("新的一段话。")),
                   BankItem(QStringLiteral("n2"), QStringLiteral("新二"), QStringLiteral("又一段话。"))};
    BankCollection hashed = sampleBank(false);
    hashed.id = QStringLiteral("hashed");
    hashed.items = {BankItem(QStringLiteral("h1"), QStringLiteral("散一"), QStringLiteral("只在这里的一段。")),
                    BankItem(QStringLiteral("h2"), QStringLiteral("散二"), QStringLiteral("只在这里的二段。"))};
    for (const BankCollection &bank : {poems, older, newer, hashed})
        store.save(bank);
    // A file that is no bank lies among them.
    QFile junk(store.banksFolder() + QStringLiteral("/broken.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not json");
    junk.close();

    struct Case {
        const char *name;
        PassageCandidate practised;
        std::optional<PassageCandidate> next;
    };
    const Case cases[] = {
        {"by id, in the middle", PassageCandidate::fromBank(older, older.items[0]),
         PassageCandidate::fromBank(older, older.items[1])},
        {"by id, same text elsewhere", PassageCandidate::fromBank(poems, poems.items[0]),
         PassageCandidate::fromBank(poems, poems.items[1])},
        {"by id, the last", PassageCandidate::fromBank(newer, newer.items[1]), std::nullopt},
        {"by hash", PassageCandidate::fromBank(hashed, hashed.items[0]),
         PassageCandidate::fromBank(hashed, hashed.items[1])},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s.select(c.practised));
        EXPECT_EQ(lookUpNext(s), c.next);
    }

    // A link by hash goes to the first bank of the listing (newest import
    // first) that holds the text: "newer" over "poems" over "older".
    BankItem shared = poems.items[2];
    BankCollection sharedNewest = newer;
    sharedNewest.items.prepend(shared);
    store.save(sharedNewest);
    PassageCandidate byHash = PassageCandidate::fromBank(poems, poems.items[2]);
    byHash.item.link = QStringLiteral("bank:#") + shared.hash;
    ASSERT_TRUE(s.select(byHash));
    EXPECT_EQ(lookUpNext(s), PassageCandidate::fromBank(sharedNewest, sharedNewest.items[1]));
    // A link to a bank that is not stored, or to no bank at all: none.
    PassageCandidate gone = byHash;
    gone.item.link = QStringLiteral("bank:nowhere/a");
    ASSERT_TRUE(s.select(gone));
    EXPECT_EQ(lookUpNext(s), std::nullopt);
    gone.item.link = QStringLiteral("bank:poems");
    ASSERT_TRUE(s.select(gone));
    EXPECT_EQ(lookUpNext(s), std::nullopt);
}

TEST_F(ReadAloudChoosingTest, ALookUpOvertakenByAnotherPassageIsDropped)
{
    ReadAloudSession &s = make();
    const BankCollection bank = sampleBank();
    BankStore(h.userDirectory()).save(bank);
    ASSERT_TRUE(s.select(PassageCandidate::fromBank(bank, bank.items[0])));
    QCoro::Task<void> first = s.refreshNextBankCandidate();
    // Chosen while the first look-up reads: its answer no longer counts.
    ASSERT_TRUE(s.select(PassageCandidate::fromBank(bank, bank.items[1])));
    runTask(std::move(first));
    EXPECT_EQ(s.nextBankCandidate(), std::nullopt);
    EXPECT_EQ(lookUpNext(s), PassageCandidate::fromBank(bank, bank.items[2]));
}

TEST_F(ReadAloudChoosingTest, ReopeningRebuildsThePassageAndTheResult)
{
    ReadAloudSession &s = make();
    const BankCollection bank = sampleBank();
    BankStore(h.userDirectory()).save(bank);
    const QList<CharScore> scores{{"床", 90, CharStatus::ok},    {"前", 40, CharStatus::substituted},
                                  {"明", 0, CharStatus::missed}, {"月", 95, CharStatus::ok},
                                  {"光", 88, CharStatus::ok},    {"。", 100, CharStatus::skipped}};
    const NewsSource source(QStringLiteral("静夜思"), QStringLiteral("bank:poems/a"), QStringLiteral("床前明月光。"));
    const RecordEntry fromBank =
        savedAttempt(source, scores, 6.0,
                     {{QStringLiteral("完整度"), 80}, {QStringLiteral("准确度"), 70}, {QStringLiteral("流利度"), 60}});
    ASSERT_TRUE(s.open(fromBank));
    EXPECT_EQ(s.phase(), ReadAloudPhase::done);
    EXPECT_EQ(s.selected(), PassageCandidate::fromBank(bank, bank.items[0])); // with its pinyin and layout
    EXPECT_EQ(s.align(), TextAlign::center);
    EXPECT_EQ(s.chars(), scores);
    ReadAloudResult expected;
    expected.chars = scores;
    expected.total = 80;
    expected.completeness = 80;
    expected.accuracy = 70;
    expected.fluency = 60;
    expected.charsPerMinute = 5 / 6.0 * 60.0;
    EXPECT_EQ(s.result(), expected);
    EXPECT_EQ(s.entry(), fromBank);
    EXPECT_FALSE(s.recite());
    // Reopened, it looks up the bank's next text by itself; also when an
    // attempt on another text is reopened over it.
    EXPECT_EVENTUALLY_EQ(s.nextBankCandidate(), PassageCandidate::fromBank(bank, bank.items[1]));
    const NewsSource second(QStringLiteral("春晓"), QStringLiteral("bank:poems/b"), bank.items[1].text);
    ASSERT_TRUE(s.open(savedAttempt(second, scores, 6.0, {})));
    EXPECT_EVENTUALLY_EQ(s.nextBankCandidate(), PassageCandidate::fromBank(bank, bank.items[2]));

    // The bank is gone: the passage comes back from the stored source,
    // without pinyin and with the default layout. A take under 3 seconds has
    // no reading speed; no "流利度", no fluency.
    BankStore(h.userDirectory()).remove(bank.id);
    const RecordEntry shortOne = savedAttempt(source, scores, 2.5, {{QStringLiteral("完整度"), 80}});
    ASSERT_TRUE(s.open(shortOne));
    EXPECT_EQ(s.selected(), PassageCandidate::fromSource(source));
    EXPECT_EQ(s.selected()->passage, source.passage);
    EXPECT_EQ(s.selected()->item.title, source.title);
    EXPECT_EQ(s.selected()->item.link, source.link);
    EXPECT_FALSE(s.selected()->pinyin.has_value());
    EXPECT_EQ(s.align(), TextAlign::left);
    EXPECT_EQ(s.result()->charsPerMinute, std::nullopt);
    EXPECT_EQ(s.result()->fluency, std::nullopt);
    EXPECT_EQ(s.result()->accuracy, 0.0);

    // Refused: another module, no source, no scores.
    const RecordEntry shown = *s.entry();
    EXPECT_FALSE(s.open(savedAttempt(source, scores, 6, {}, ModuleKind::retell)));
    EXPECT_FALSE(s.open(savedAttempt(std::nullopt, scores, 6, {})));
    EXPECT_FALSE(s.open(savedAttempt(source, {}, 6, {})));
    EXPECT_EQ(s.entry(), shown);
}

TEST_F(ReadAloudChoosingTest, NewsCandidatesComeFromTheBrowsedFeedOnly)
{
    ReadAloudSession &s = make();
    NewsTestServer server;
    server.set("/good.xml", 200, newsFeedXml(3, true));
    // One entry too short for a passage, whose article page is missing.
    server.set("/empty.xml", 200,
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                              "<title>t</title><item><title>短</title><link>%1</link>"
                              "<description>很短的一句话。</description></item></channel></rss>")
                   .arg(server.url("/gone"))
                   .toUtf8());
    const NewsFeed good(QStringLiteral("好新闻"), server.url("/good.xml"));
    const NewsFeed empty(QStringLiteral("空"), server.url("/empty.xml"));
    const NewsFeed dead(QStringLiteral("断线"), QStringLiteral("http://127.0.0.1:1/feed.xml"));

    runTask(s.loadCandidates()); // no feed: nothing at all
    EXPECT_EQ(s.phase(), ReadAloudPhase::idle);

    s.setNewsFeed(good);
    runTask(s.loadCandidates());
    EXPECT_EQ(s.phase(), ReadAloudPhase::choosing);
    ASSERT_EQ(s.candidates().size(), 3);
    EXPECT_EQ(s.candidates()[0].item.feed, QString("好新闻"));
    const int passageLength = int(s.candidates()[0].passage.size());
    EXPECT_GE(passageLength, 100);
    EXPECT_LE(passageLength, 200);
    EXPECT_FALSE(s.message().has_value());
    EXPECT_TRUE(QDir(QDir(h.configDirectory()).filePath("news-cache")).exists());

    // Choosing, then going back: the feed and its candidates are still there.
    ASSERT_TRUE(s.select(s.candidates()[1]));
    ASSERT_TRUE(s.backToChoosing());
    EXPECT_EQ(s.candidates().size(), 3);
    EXPECT_EQ(s.newsFeed(), good);

    s.setNewsFeed(empty);
    runTask(s.loadCandidates());
    EXPECT_TRUE(s.candidates().isEmpty());
    EXPECT_EQ(s.message(), QString("没有找到合适的段落，稍后再试"));

    s.setNewsFeed(dead);
    runTask(s.loadCandidates());
    EXPECT_EQ(s.newsErrors().size(), 1);
    EXPECT_EQ(s.message(), QString("新闻获取失败，请检查网络或新闻源"));

    // Closed while loading: back to choosing at once, the late result dropped.
    s.setNewsFeed(good);
    QCoro::Task<void> loading = s.loadCandidates();
    EXPECT_EQ(s.phase(), ReadAloudPhase::loading);
    s.closeFeed();
    EXPECT_EQ(s.phase(), ReadAloudPhase::choosing);
    runTask(std::move(loading));
    EXPECT_TRUE(s.candidates().isEmpty());
    EXPECT_FALSE(s.message().has_value());

    // Feed A, then feed B before A answers: only B's result is shown.
    s.setNewsFeed(empty);
    QCoro::Task<void> first = s.loadCandidates();
    s.setNewsFeed(good);
    QCoro::Task<void> second = s.loadCandidates();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(s.candidates().size(), 3);
    EXPECT_FALSE(s.message().has_value());
}

class ReadAloudWithoutStreamingModelTest : public ReadAloudChoosingTest {
protected:
    ReadAloudWithoutStreamingModelTest() : ReadAloudChoosingTest(false) {}
};

TEST_F(ReadAloudWithoutStreamingModelTest, StartSaysWhichModelIsMissing)
{
    ReadAloudSession &s = make();
    ASSERT_TRUE(s.select(weatherNews()));
    runTask(s.start(true));
    EXPECT_EQ(s.message(), ReadAloudTake::noModelMessage);
    EXPECT_EQ(s.phase(), ReadAloudPhase::ready);
    EXPECT_TRUE(s.recite());

    // Only an offline model installed.
    h.installCtcModel();
    h.app().rescanModels();
    ASSERT_EQ(h.app().availableModels().size(), 1);
    runTask(s.start(false));
    EXPECT_EQ(s.message(), ReadAloudTake::offlineOnlyMessage);
    EXPECT_EQ(s.phase(), ReadAloudPhase::ready);
    EXPECT_TRUE(HistoryStore(h.userDirectory()).allDays().isEmpty());
}

TEST(ReadAloudUnreadChars, MatchAligningNothingHeard)
{
    // The one-pass list before a take must be exactly what the aligner gives
    // with nothing heard, or the first live update would recolour the page.
    QString longLine;
    for (int k = 0; k < 300; ++k)
        longLine += QStringLiteral("长文章没有换行，夹着 English 和 %1。").arg(k);
    const QString cases[] = {
        QString(),
        QStringLiteral("春"),
        QStringLiteral("“春眠不觉晓，处处闻啼鸟。”\n夜来风雨声，花落知多少。"),
        QStringLiteral("ABC 123 !?"),
        QStringLiteral("春👍🏽天 e\u0301 〇㐀𠀀\r\n了"),
        longLine,
    };
    for (const QString &passage : cases) {
        SCOPED_TRACE(passage.left(40).toStdString());
        const QList<CharScore> unread = ReadAloudSession::unreadChars(passage);
        EXPECT_EQ(unread, ReadAloudScorer::align(passage, {}, true).chars);
        QString joined;
        for (const CharScore &c : unread)
            joined += c.character;
        EXPECT_EQ(joined, passage);
    }
}
