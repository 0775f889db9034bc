/*
 * Drives the online bank page against an index and bank files served by a test site, and checks
 * the download bookkeeping behind it. The fixture fills the site and points the app's config at
 * its index before a test body runs, so a view built afterwards starts loading by itself. Tests
 * that read results first wait for isLoading or isDownloading to drop, then look at the cards,
 * notice, message and footer. Downloads leave two traces that are read back directly: banks in the
 * user's BankStore and ids remembered in the DownloadMap settings. The two plain tests exercise
 * that bookkeeping with no page at all.
 */
#include "banks/OnlineBankView.h"
#include "banks/OnlineBankDownloader.h"
#include "content/BankError.h"
#include "support/EventWait.h"
#include "support/StaticSiteServer.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include "app/pickers/BankTestData.h"

#include "widgets/BreakAnywhere.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// Both arguments are pasted in unescaped, so a quote or backslash in them would break the JSON.
// Equal arguments give identical bytes, which the duplicate check in DownloadsMarksAndSummaries
// builds on.
QByteArray bankJSON(const QString &name, const QString &text)
{
    return QStringLiteral(R"({"name": "%1", "items": [{"title": "一", "text": "%2"}]})").arg(name, text).toUtf8();
}

class OnlineBankViewTest : public AppStateFixture {
protected:
    // Declared before the app so that it is destroyed after it: the app never outlives the server
    // its requests go to.
    StaticSiteServer site;
    // Made by a member initialiser, so the state already exists when SetUp runs; the index address
    // therefore goes in through updateConfig.
    std::unique_ptr<AppState> app = makeState();

    void SetUp() override
    {
        // Tests pick cards by position, so this order matters: 0 to 2 are single banks and 3 is
        // the package. The package lists 新闻.json as its child, so downloading it also involves a
        // bank that has an entry of its own.
        site.put("/banks/index.json", R"(["古诗.json", "散文.json", "新闻.json", "入门.package.json"])");
        site.put("/banks/古诗.json", bankJSON("古诗", "床前明月光"));
        site.put("/banks/散文.json", bankJSON("散文", "春天来了"));
        site.put("/banks/新闻.json", bankJSON("新闻", "今日要闻"));
        site.put("/banks/入门.package.json",
                 R"({"name": "入门", "children": [{"id": "n", "collection": "新闻.json"}]})");
        useIndex(site.url("/banks/index.json"));
    }

    void useIndex(const QString &url)
    {
        app->updateConfig([&](AppConfig &c) { c.bankIndexURL = url; });
    }

    // The wait runs the event loop, which is what lets the replies arrive. A failed ASSERT here
    // only leaves this helper, not the test, so callers check view.index() again before they use
    // what was loaded.
    static void waitLoaded(OnlineBankView &view)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, lark::test::kWaitLimitMs));
    }
    // Works only because download() sets the downloading state before it returns; otherwise the
    // condition would hold at once and the wait would end before the work began.
    static void waitDownloaded(OnlineBankView &view)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isDownloading(); }, lark::test::kWaitLimitMs));
    }

    QStringList downloadedTitles(const OnlineBankView &view) const
    {
        // Titles come out in card order, so callers can compare whole lists. A card without the
        // property yields an invalid QVariant, which reads as false and counts as not downloaded.
        QStringList out;
        for (CardButton *card : view.cards())
            if (card->property("downloaded").toBool())
                out << card->accessibleName();
        return out;
    }

    // The footer's text as given, without the breaks that let an address wrap.
    QString footer(OnlineBankView &view) const { return withoutBreaks(view.findChild<QLabel *>("footerText")->text()); }
    QPushButton *button(OnlineBankView &view, const char *name) const
    {
        return view.findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(OnlineBankViewTest, AddressRules)
{
    // An address of nothing but white space counts as unset and gives the default. The block ends
    // this view without waiting for its load, as only the resolved address is checked.
    useIndex(QStringLiteral(" \n\t "));
    {
        OnlineBankView view(*app);
        EXPECT_EQ(view.indexURL(), QUrl(AppConfig::defaultBankIndexURL()));
    }
    // This parses as a URL, but its scheme is neither http nor https, so the load ends with no
    // index and the empty state explains why.
    useIndex(QStringLiteral("ftp://example.org/index.json"));
    OnlineBankView view(*app);
    waitLoaded(view);
    EXPECT_FALSE(view.index());
    auto *empty = view.findChild<EmptyState *>();
    EXPECT_EQ(empty->title(), "没有加载到题库");
    EXPECT_EQ(empty->description(), "请输入 http(s) 开头的网址");
    EXPECT_FALSE(button(view, "download")->isVisible() && button(view, "download")->isVisibleTo(&view));
}

TEST_F(OnlineBankViewTest, DownloadsMarksAndSummaries)
{
    // The user already has 新闻 with the same content.
    const QString local = path("新闻.json");
    {
        // The inner block closes the file, and so flushes it, before importFile reads it.
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bankJSON("新闻", "今日要闻"));
    }
    // Importing straight into the store leaves the DownloadMap untouched, so the page knows this
    // bank only from the store.
    BankStore(app->userURL()).importFile(local);

    OnlineBankView view(*app);
    waitLoaded(view);
    ASSERT_TRUE(view.index());
    ASSERT_EQ(view.cards().size(), 4);
    EXPECT_EQ(view.cards()[3]->findChild<QLabel *>("kind")->text(), "题库包");
    // Marked by its title before anything was downloaded here.
    EXPECT_EQ(downloadedTitles(view), QStringList{"新闻"});
    EXPECT_EQ(button(view, "download")->text(), "下载");
    EXPECT_FALSE(button(view, "download")->isEnabled());
    EXPECT_FALSE(button(view, "selectNone")->isEnabled());

    // Picks 古诗, 散文 and 新闻. The first two are new and the third matches the stored copy, which
    // gives the 2 downloaded and 1 already present in the notice. A duplicate is no failure, so
    // message stays unset and the footer shows the notice.
    for (int i = 0; i < 3; ++i)
        view.cards()[i]->click();
    EXPECT_EQ(button(view, "download")->text(), "下载 3 项");
    button(view, "download")->click();
    EXPECT_TRUE(view.isDownloading());
    waitDownloaded(view);
    EXPECT_EQ(view.notice(), "已下载 2 项，可在「题库管理」查看\n1 项已经下载过，已标记");
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_EQ(footer(view), *view.notice());
    EXPECT_TRUE(view.picked().isEmpty());
    EXPECT_EQ(downloadedTitles(view), (QStringList{"古诗", "散文", "新闻"}));

    // The package reuses 新闻; the remembered ids now decide the marks.
    view.setPicked({"入门.package.json"});
    view.download();
    waitDownloaded(view);
    EXPECT_EQ(view.notice(), "已下载 1 项，可在「题库管理」查看\n「入门」里有 1 个题库已存在，直接沿用");
    // Four entries: 古诗, 散文, the package, and 新闻, which was never stored a second time but is
    // remembered with the id of the bank already there.
    const QHash<QString, QString> map = DownloadMap(settingsFile()).read();
    EXPECT_EQ(map.size(), 4);

    // Deleting a downloaded bank takes its mark away the next time.
    BankStore(app->userURL()).remove(map.value("古诗.json"));
    OnlineBankView again(*app);
    waitLoaded(again);
    EXPECT_FALSE(downloadedTitles(again).contains("古诗"));
}

TEST_F(OnlineBankViewTest, TheDownloadButtonIsFilledWithTheAccentInBothLooks)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared before the view, so the view is gone before the palette is put back. Each pass
        // builds a fresh page under its own palette.
        PaletteScope look(dark ? darkPalette() : lightPalette());
        OnlineBankView view(*app);
        view.resize(700, 420);
        view.show();
        waitLoaded(view);
        ASSERT_TRUE(view.index());
        // With nothing picked the download button is disabled, so a card is picked first to get
        // the enabled look.
        view.cards()[0]->click();
        QPushButton *download = button(view, "download");
        ASSERT_TRUE(download->isEnabled());
        ASSERT_FALSE(download->icon().isNull());
        // Inside the edge, clear of the symbol and the text: the fill.
        const QImage image = download->grab().toImage();
        const QColor fill = image.pixelColor(4, image.height() / 2);
        const QColor accent = ScorePalette::accent.resolve(dark ? Appearance::dark : Appearance::light);
        // Takes the largest of the three channel differences, so red, green and blue must each lie
        // within 2 steps of the accent.
        EXPECT_LE(std::max({std::abs(fill.red() - accent.red()), std::abs(fill.green() - accent.green()),
                            std::abs(fill.blue() - accent.blue())}),
                  2)
            << fill.name().toStdString();
        // The other footer buttons keep the plain look.
        const QImage plain = button(view, "selectAll")->grab().toImage();
        EXPECT_NE(plain.pixelColor(4, plain.height() / 2).rgb(), accent.rgb());
    }
}

TEST_F(OnlineBankViewTest, FailuresKeepOrEmptyTheSelection)
{
    // Sets up two kinds of failure: 散文 answers with an HTTP error, while nested.json arrives well
    // but holds an array, which makes it an index where a bank is expected.
    site.setStatus("/banks/散文.json", 404);
    site.put("/banks/index.json", R"(["散文.json", "古诗.json", "nested.json"])");
    site.put("/banks/nested.json", R"(["古诗.json"])");
    OnlineBankView view(*app);
    waitLoaded(view);
    view.setPicked({"散文.json", "nested.json"});
    view.download();
    waitDownloaded(view);
    ASSERT_TRUE(view.message());
    const QStringList lines = view.message()->split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("散文：下载失败（HTTP 404）")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "nested：nested.json 是题库索引，不能嵌套在索引里");
    // Nothing was downloaded, so both picks stay and the user can try again. In the next round one
    // of two succeeds, and that is enough to clear the selection.
    EXPECT_EQ(view.picked().size(), 2);
    EXPECT_EQ(footer(view), *view.message());

    view.setPicked({"散文.json", "古诗.json"});
    view.download();
    waitDownloaded(view);
    EXPECT_TRUE(view.picked().isEmpty());
    EXPECT_TRUE(view.message()->startsWith("散文："));
    EXPECT_EQ(view.notice(), "已下载 1 项，可在「题库管理」查看");
    // Notice and message are both set after a partial success; the footer gives the failure
    // precedence.
    EXPECT_EQ(footer(view), *view.message());

    // A failed reload keeps the cards and shows its error in the footer.
    site.setStatus("/banks/index.json", 500);
    view.load();
    waitLoaded(view);
    ASSERT_TRUE(view.index());
    EXPECT_EQ(view.cards().size(), 3);
    EXPECT_TRUE(footer(view).startsWith("下载失败（HTTP 500）"));
}

TEST_F(OnlineBankViewTest, DownloadOutlivesThePageAndLeavingAbortsALoad)
{
    auto view = std::make_unique<OnlineBankView>(*app);
    waitLoaded(*view);
    view->setPicked({"古诗.json"});
    view->download();
    OnlineBankDownloader &downloader = OnlineBankDownloader::of(*app);
    // Guards the test itself: if the download had already ended, destroying the page below would
    // prove nothing.
    ASSERT_TRUE(downloader.isDownloading());
    // The downloader was fetched from the app, not from the page, so the reference stays valid
    // after this.
    view.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !downloader.isDownloading(); }, lark::test::kWaitLimitMs));
    EXPECT_TRUE(DownloadMap(settingsFile()).read().contains("古诗.json"));
    EXPECT_EQ(BankStore(app->userURL()).list().size(), 1);

    site.setStall("/banks/index.json");
    auto stalled = std::make_unique<OnlineBankView>(*app);
    EXPECT_TRUE(stalled->isLoading());
    // The first view already asked for the index once, so a count of 2 means the second view's
    // request has reached the server. Leaving earlier could end the load before there was a
    // connection to hang up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.count("/banks/index.json") >= 2; }, lark::test::kWaitLimitMs));
    // Leaving hangs up on the stalled answer, and nothing of the load is
    // left to call into the page that is gone.
    stalled.reset();
    ASSERT_EVENTUALLY(site.hungUp("/banks/index.json") == 1);
    // A late call into the destroyed page would be delivered here, inside the test, instead of
    // during a later one.
    deliverPostedEvents();
}

TEST(DownloadMap, DamagedTextReadsEmptyAndRememberedIdsDecide)
{
    // An array, a number in place of an id, and text that is not JSON each read as an empty map;
    // an object with string values is what decodes.
    EXPECT_TRUE(DownloadMap::decode("[1, 2]").isEmpty());
    EXPECT_TRUE(DownloadMap::decode(R"({"a.json": 3})").isEmpty());
    EXPECT_TRUE(DownloadMap::decode("not json").isEmpty());
    EXPECT_EQ(DownloadMap::decode(R"({"a.json": "x"})").value("a.json"), "x");

    QTemporaryDir dir;
    const QString settings = dir.filePath("prefs.ini");
    // The temporary QSettings writes its value out when it is destroyed at the end of this
    // statement, before the map opens the same file.
    QSettings(settings, QSettings::IniFormat).setValue(DownloadMap::settingsKey, "{broken");
    const DownloadMap map(settings);
    const IndexEntry entry{"古诗.json", QUrl("http://x/古诗.json"), std::nullopt};
    // The damaged text reads as empty, so remembering replaces it with a map of just this entry.
    // The map object can be const because its state lives in the settings file.
    map.remember(entry, "id1");
    EXPECT_EQ(map.read(), (QHash<QString, QString>{{"古诗.json", "id1"}}));

    // map holds the remembered ids by file name, ids the banks now in the store, names the titles
    // of those banks.
    struct Case {
        QHash<QString, QString> map;
        QSet<QString> ids;
        QSet<QString> names;
        bool downloaded;
    };
    // Without a remembered id the title decides, and it must match exactly: 古诗 followed by a space
    // is another name. With one, only its presence in ids counts: id1 in {id1} is downloaded, id1
    // against {id2} is not, even though the title matches.
    const QList<Case> cases = {
        {{}, {}, {"古诗"}, true},
        {{}, {}, {"古诗 "}, false},
        {{{"古诗.json", "id1"}}, {"id1"}, {}, true},
        // Remembered under another user, or deleted: the name does not count.
        {{{"古诗.json", "id1"}}, {"id2"}, {"古诗"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDownloaded(entry, c.map, c.ids, c.names), c.downloaded);
}

TEST(DownloadSummary, DuplicatesAreMatchedByTheNameTheErrorCarries)
{
    QTemporaryDir dir;
    const BankStore store(dir.filePath("user"));
    // Two banks whose names contain one another: a search of the rendered
    // text would match the wrong one.
    store.save(makeBank("b1", "古诗", 1, 1));
    // Quoted in a message this name reads 「古诗」「新」, which contains 「古诗」, the quoted form of the
    // other bank.
    store.save(makeBank("b2", "古诗」「新", 1, 2));
    const DownloadMap map(dir.filePath("prefs.ini"));
    const IndexEntry entry{"古诗.json", QUrl("http://x/古诗.json"), std::nullopt};
    // The entry carries an error and no imported bank. The summary takes 古诗 from the error, finds
    // b1 in the store and remembers that id, so later marks rest on the id.
    EntryImport duplicate{entry, std::nullopt, std::make_shared<BankError>(BankError::duplicate("古诗"))};
    const DownloadSummary summary = summarizeDownload({duplicate}, store, map);
    EXPECT_EQ(summary.present, 1);
    EXPECT_EQ(map.read().value("古诗.json"), "b1");
    EXPECT_EQ(summary.notice(), "1 项已经下载过，已标记");
    EXPECT_EQ(summary.message(), std::nullopt);
}

TEST_F(OnlineBankViewTest, LongTitlesAndDescriptionsEndInAnEllipsisAtTheirLineLimits)
{
    // 12 characters repeated 8 times give 96, far more than two lines of a card can hold.
    const QString title = QStringLiteral("一个名字非常非常长的题库").repeated(8);
    const QString description = QStringLiteral("这是一段很长的介绍，说了很多很多话。").repeated(20);
    site.put("/long/index.json",
             QStringLiteral(R"({"collections": ["%1.json", "短.json"], "descriptions": {"%1.json": "%2"}})")
                 .arg(title, description)
                 .toUtf8());
    useIndex(site.url("/long/index.json"));
    OnlineBankView view(*app);
    view.resize(900, 700);
    view.show();
    waitLoaded(view);
    // Where the text is cut depends on the final card width, so the layout has to settle before
    // the labels are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.cards().size(), 2);

    auto *cut = view.cards()[0]->findChild<InkLabel *>("title");
    auto *about = view.cards()[0]->findChild<InkLabel *>("description");
    ASSERT_TRUE(cut && about);
    EXPECT_EQ(cut->fullText(), title);
    EXPECT_TRUE(cut->text().endsWith(u'…')) << cut->text().toStdString();
    // Between one and three line spacings means two lines for the title; between two and four
    // means three lines for the description. The open bounds leave room for a few extra pixels of
    // height.
    EXPECT_LT(cut->height(), QFontMetrics(cut->font()).lineSpacing() * 3);
    EXPECT_GT(cut->height(), QFontMetrics(cut->font()).lineSpacing());
    EXPECT_EQ(about->fullText(), description);
    EXPECT_TRUE(about->text().endsWith(u'…'));
    EXPECT_LT(about->height(), QFontMetrics(about->font()).lineSpacing() * 4);
    EXPECT_GT(about->height(), QFontMetrics(about->font()).lineSpacing() * 2);
    EXPECT_EQ(view.cards()[1]->findChild<InkLabel *>("title")->text(), "短");
}

TEST_F(OnlineBankViewTest, APickedCardIsTintedOnceUnderItsTextAndOutlined)
{
    PaletteScope look(lightPalette());
    OnlineBankView view(*app);
    view.resize(760, 460);
    view.show();
    waitLoaded(view);
    ASSERT_GE(view.cards().size(), 2);
    view.cards()[0]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.cards()[0]->property("picked").toBool(); }));
    CardButton *picked = view.cards()[0];
    CardButton *plain = view.cards()[1];
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked->isVisible() && plain->isVisible(); }));
    const QColor accent = ScorePalette::accent.resolve(Appearance::light);
    const QColor ink = Theme::color(Tone::primary, QGuiApplication::palette());

    // What lies under the cards: the page's own background, beside a card.
    QWidget *host = picked->parentWidget();
    // One picture of the parent holds both cards and the gap between them, and card geometry is
    // already in its coordinates.
    const QImage page = host->grab().toImage();
    ASSERT_EQ(plain->geometry().top(), picked->geometry().top()) << "two cards side by side";
    ASSERT_GT(plain->geometry().left(), picked->geometry().right() + 2);
    const QPoint beside((picked->geometry().right() + plain->geometry().left()) / 2, picked->geometry().center().y());
    const QColor under = page.pixelColor(beside);
    // Ordinary alpha blending over the page colour. With a page channel of 240 and an accent
    // channel of 40, 0.14 gives 206.4 + 5.6 = 212 and 0.06 gives 228. Both fills stacked would
    // give about 202, well outside the tolerance of 3.
    const auto blended = [&](double opacity) {
        return QColor::fromRgbF(under.redF() * (1 - opacity) + accent.redF() * opacity,
                                under.greenF() * (1 - opacity) + accent.greenF() * opacity,
                                under.blueF() * (1 - opacity) + accent.blueF() * opacity);
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // The fill, inside the outline and above the content: the accent at
    // 0.14 on a picked card, 0.06 on another, never the two stacked.
    const QColor pickedFill = page.pixelColor(picked->geometry().topLeft() + QPoint(picked->width() / 2, 6));
    const QColor plainFill = page.pixelColor(plain->geometry().topLeft() + QPoint(plain->width() / 2, 6));
    EXPECT_LE(near(pickedFill, blended(0.14)), 3) << pickedFill.name().toStdString();
    EXPECT_LE(near(plainFill, blended(0.06)), 3) << plainFill.name().toStdString();
    // The outline: the accent itself at the card's edge.
    const QColor edge = page.pixelColor(picked->geometry().topLeft() + QPoint(picked->width() / 2, 1));
    // The tolerance is wide because a single pixel at the border can mix the outline with what
    // lies beside it.
    EXPECT_LE(near(edge, accent), 40) << edge.name().toStdString();

    // The title keeps its ink: its darkest pixel is the primary text colour,
    // not shifted toward the accent by a fill drawn over it.
    for (CardButton *card : {picked, plain}) {
        auto *title = card->findChild<InkLabel *>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        // Mapped into the parent's coordinates so that the rectangle can index the page picture.
        const QRect area(title->mapTo(host, QPoint(0, 0)), title->size());
        // Starts at the lightest colour so that any text pixel replaces it. Taking the darkest
        // pixel as the ink works because this test uses the light palette, with dark text on a
        // light ground.
        QColor darkest = Qt::white;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        EXPECT_LE(near(darkest, ink), 4) << darkest.name().toStdString() << " for " << ink.name().toStdString();
    }
}
