// The colours of the texts inside clickable cards and rows, read from the
// drawn pixels. A label inside a button is painted with the button's text
// colour unless it says otherwise, so a palette that is right can still paint
// black: only the drawn image tells.
#include "banks/OnlineBankView.h"
#include "content/BankStore.h"
#include "history/DayDetail.h"
#include "pickers/BankLibrary.h"
#include "pickers/BankPicker.h"
#include "pickers/LibraryCardList.h"
#include "pickers/NewsFeedList.h"
#include "setup/SetupOptionRow.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "storage/HistoryStore.h"
#include "support/ui/WidgetTestSupport.h"
#include "support/ui/WindowFixture.h"
#include "widgets/CardStyle.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lark;
using namespace lark::test;

namespace {

// A text of a card and the colour it is to be drawn in.
struct InkedText {
    QString pattern; // matches the label's whole text
    Ink ink;
};

// One kind of card with the texts to look for in it. `build` gets the application state so that it
// can store what its card displays, and the caller takes ownership of the widget returned.
struct CardKind {
    const char *name;
    std::function<QWidget *(AppState &)> build;
    QList<InkedText> texts;
};

// The same bank serves the library, the picker, the online list and the history records, so its id
// and item must agree in all of them. The item's text is 12 characters long with punctuation,
// which is where the picker's "12 字" comes from.
BankCollection cardBank()
{
    BankCollection bank;
    bank.id = QStringLiteral("poems");
    bank.name = QStringLiteral("唐诗精选");
    bank.description = QStringLiteral("适合晨读的短诗");
    bank.importedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    bank.hasFixedID = true;
    bank.items.append(BankItem(QStringLiteral("p1"), QStringLiteral("静夜思"),
                               QStringLiteral("床前明月光，疑是地上霜。"), std::nullopt, std::nullopt));
    return bank;
}

// One scored read-aloud attempt on the bank's text, and one retell attempt
// on a news source, at fixed times of 2026-03-01 (local).
QList<RecordEntry> addCardRecords(AppState &app)
{
    const HistoryStore store(app.userURL());
    const BankCollection bank = cardBank();
    QList<RecordEntry> out;
    RecordEntry read = store.create(ModuleKind::readAloud, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    // The link built from the bank and its item ties the attempt to that text, so the picker can
    // report "已练 1 次". The retell attempt below has an unrelated source and leaves that count at
    // one.
    read.meta.source = NewsSource(bank.items[0].title, bank.articleLink(bank.items[0]), bank.items[0].text);
    // Half a point on purpose or not, it shows in two ways: the day row is expected to say "91 分",
    // the picker "最近 92 分".
    read.meta.totalScore = 91.5;
    // Source and score are set on the entry after `create`, so they must be saved again to reach
    // the store.
    store.save(read.meta, read.directory);
    out.append(read);
    RecordEntry retell = store.create(ModuleKind::retell, QDateTime(QDate(2026, 3, 1), QTime(10, 30)));
    retell.meta.source = NewsSource(QStringLiteral("城市里的秋天"), QStringLiteral("https://example.org/a"),
                                    QStringLiteral("秋天来了。"));
    retell.meta.totalScore = 62;
    store.save(retell.meta, retell.directory);
    out.append(retell);
    return out;
}

QWidget *dayRows(AppState &app)
{
    return new DayDetail(app, QDate(2026, 3, 1), addCardRecords(app));
}

QWidget *libraryCards(AppState &)
{
    // The list keeps a reference to the expanded set of its page.
    static QSet<QString> expanded;
    BankLibrary library;
    library.collections = {cardBank()};
    // The set is static because a local one would be gone as soon as this function returns, while
    // the list still refers to it. The light and the dark run share it.
    auto *list = new LibraryCardList(expanded);
    list->setRows(library.rows(library.standalone()));
    return list;
}

// The bank, the records and the id of the open bank are all stored before the picker is
// constructed, so that it opens on the texts of this bank.
QWidget *pickerTexts(AppState &app)
{
    BankStore(app.userURL()).save(cardBank());
    addCardRecords(app);
    app.prefs().setBankPickerOpenID(QStringLiteral("poems"));
    auto *picker = new BankPicker(app, ModuleKind::readAloud, false);
    picker->show();
    // The statistics follow the shared history read.
    EXPECT_TRUE(QTest::qWaitFor([picker] { return picker->statsLoaded(); }, 10000));
    // Builds every card now instead of leaving some for later, so the image contains them. It
    // comes after the statistics, which supply the practice line.
    picker->buildAllItemCards();
    return picker;
}

QWidget *onlineCards(AppState &app)
{
    // Nothing is fetched: the index is handed over below.
    app.updateConfig([](AppConfig &c) { c.bankIndexURL = QStringLiteral("http://127.0.0.1:9/index.json"); });
    BankCollection have = cardBank();
    // Renamed to match the index file "古诗词.json" below, so that the entry is expected to carry the
    // "已下载" mark.
    have.name = QStringLiteral("古诗词");
    BankStore(app.userURL()).save(have);
    BankIndex index;
    index.entries.append(IndexEntry{QStringLiteral("古诗词.json"), QUrl(QStringLiteral("http://127.0.0.1:9/a.json")),
                                    QStringLiteral("适合每天练习的短文")});
    auto *view = new OnlineBankView(app);
    view->refreshExisting();
    view->showIndex(index);
    return view;
}

// The row sits in a plain host widget, as it would on a page. Marking it installed adds the second
// text to be checked.
QWidget *setupRows(AppState &)
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    auto *row =
        new SetupOptionRow(QStringLiteral("sherpa-onnx-paraformer-zh"), QStringLiteral("230 MB · 中文流式"), host);
    row->setInstalled(true);
    column->addWidget(row);
    return host;
}

QWidget *newsCards(AppState &app)
{
    // The list is given only the application state, so the feed has to be in the configuration
    // before the list is made.
    app.updateConfig([](AppConfig &c) {
        c.newsFeeds = {NewsFeed(QStringLiteral("示例新闻"), QStringLiteral("https://news.example.org/rss"))};
    });
    return new NewsFeedList(app);
}

// The build of the passage cards of the two choosers and the topic cards:
// ink labels and paragraphs (one selectable) on a card button.
QWidget *inkCards(AppState &)
{
    auto *card = new CardButton;
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    card->contentLayout()->addWidget(new InkLabel(QStringLiteral("356 字"), larkMeta(), {Tone::secondary}, card));
    card->contentLayout()->addWidget(new InkLabel(QStringLiteral("84"), larkMeta(), scoreColor(84).ink(), card));
    auto *count = InkLabel::paragraph(QStringLiteral("12 题"), larkMeta(), {Tone::secondary}, card);
    // A paragraph is selectable unless told otherwise. Switching that off here and leaving it on
    // for the next one covers both ways of drawing on the same card.
    count->setTextInteractionFlags(Qt::NoTextInteraction);
    card->contentLayout()->addWidget(count);
    card->contentLayout()->addWidget(
        InkLabel::paragraph(QStringLiteral("秋天的第一场雨落在城市里。"), larkBody(), {Tone::secondary}, card));
    return card;
}

// The table is built on the first call and kept for the whole run. Where part of a text is of no
// interest, as in "1 条 · .*", the pattern leaves the rest of the line open.
const QList<CardKind> &cardKinds()
{
    static const QList<CardKind> kinds = {
        {"calendar day rows",
         dayRows,
         {{QStringLiteral("每日朗诵"), ScorePalette::readAloud.ink()},
          {QStringLiteral("复述练习"), ScorePalette::retell.ink()},
          {QStringLiteral("09:00"), {Tone::secondary}},
          {QStringLiteral("城市里的秋天"), {Tone::secondary}},
          {QStringLiteral("91 分"), ScorePalette::excellent.ink()},
          {QStringLiteral("62 分"), ScorePalette::fair.ink()}}},
        {"library card",
         libraryCards,
         {{QStringLiteral("1 条 · .*"), {Tone::secondary}}, {QStringLiteral("适合晨读的短诗"), {Tone::secondary}}}},
        {"picker text card",
         pickerTexts,
         {{QStringLiteral("已练 1 次 · 最近 92 分"), ScorePalette::accent.ink()},
          {QStringLiteral("12 字"), {Tone::secondary}},
          {QStringLiteral("床前明月光，疑是地上霜。"), {Tone::secondary}}}},
        {"online bank card",
         onlineCards,
         {{QStringLiteral("题库"), {Tone::secondary}},
          {QStringLiteral("已下载"), ScorePalette::excellent.ink()},
          {QStringLiteral("适合每天练习的短文"), {Tone::secondary}}}},
        {"setup option row",
         setupRows,
         {{QStringLiteral("230 MB · 中文流式"), {Tone::secondary}}, {QStringLiteral("已安装"), {Tone::secondary}}}},
        {"news feed card", newsCards, {{QStringLiteral("https://news.example.org/rss"), {Tone::secondary}}}},
        {"chooser and topic card texts",
         inkCards,
         {{QStringLiteral("356 字"), {Tone::secondary}},
          {QStringLiteral("84"), ScorePalette::good.ink()},
          {QStringLiteral("12 题"), {Tone::secondary}},
          {QStringLiteral("秋天的第一场雨落在城市里。"), {Tone::secondary}}}},
    };
    return kinds;
}

// The largest difference in any one channel. (10, 20, 30) and (12, 50, 30) are 30 apart, so a
// strong shift in a single channel is not averaged away.
int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The ink laid over a background, as a pixel fully covered by a glyph shows it.
QColor over(const QColor &ink, const QColor &background)
{
    // Needed because an ink may be translucent. Black at alpha 0.6 over white gives 255 × 0.4 =
    // 102 in each channel, and that grey is what the image holds, not black.
    const double a = ink.alphaF();
    const auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(ink.red(), background.red()), mix(ink.green(), background.green()),
                  mix(ink.blue(), background.blue()));
}

struct DrawnText {
    QColor background;
    QColor strongest; // the pixel farthest from the background: a glyph's core
};

// The background of a label's area (its commonest colour) and the text pixel
// that stands out most from it.
DrawnText readText(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    // `bottom` and `right` of a QRect are the last row and column inside it, hence the inclusive
    // bounds. The alpha byte is forced to full so that equal colours share one key.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    // Starts below any real count so that the first colour is taken. This relies on glyphs
    // covering less of the label than its background does.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Both colours start as the background, so an area without any glyph reports no contrast at
    // all.
    DrawnText out{QColor(background), QColor(background)};
    int far = -1;
    // Goes through the distinct colours, not the pixels again. Blended glyph edges lie nearer to
    // the background, so the farthest colour comes from a glyph's core.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int d = distance(QColor(it.key()), out.background);
        if (d > far) {
            far = d;
            out.strongest = QColor(it.key());
        }
    }
    return out;
}

// Builds one kind of card, draws it into an image and compares each text's strongest pixel with
// the colour its ink should give. `palette` only computes the expectation; the look that is drawn
// has to be in effect already.
void expectInks(const CardKind &kind, const QPalette &palette, const char *look)
{
    SCOPED_TRACE(std::string(kind.name) + ", " + look);
    // A new fixture for each call keeps stored records from adding up between runs, which would
    // change "已练 1 次". The widget is declared after it and therefore destroyed first.
    WindowFixture fx;
    AppState &app = fx.makeApp();
    std::unique_ptr<QWidget> top(kind.build(app));
    // Takes the size hint but at least 560 × 80, so that a small hint does not squeeze the texts.
    top->resize(top->sizeHint().expandedTo(QSize(560, 80)));
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.get()));
    // Labels added to a shown card are shown from the event loop.
    const auto labelOf = [&top](const InkedText &text) -> QLabel * {
        // Anchored, so the whole label has to match: "12 字" does not find a label reading "112 字".
        const QRegularExpression whole(QRegularExpression::anchoredPattern(text.pattern));
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->isVisibleTo(top.get()) && whole.match(label->text()).hasMatch())
                return label;
        return nullptr;
    };
    // All texts are awaited before the image is taken, because a label that appears later would
    // not be in it.
    for (const InkedText &text : kind.texts)
        EXPECT_TRUE(QTest::qWaitFor([&] { return labelOf(text) != nullptr; }, 5000)) << text.pattern.toStdString();
    const QImage image = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Holds when one widget unit is one image pixel. The label positions below are used as pixel
    // coordinates and would point elsewhere in a scaled image.
    ASSERT_EQ(image.size(), top->size());
    for (const InkedText &text : kind.texts) {
        SCOPED_TRACE(text.pattern.toStdString());
        QLabel *found = labelOf(text);
        // The wait above has already reported this text, so the remaining ones are still checked.
        if (!found)
            continue;
        // The label may be nested deep in the card, so its position is mapped to the top widget.
        // Clipping to the image keeps the pixel loop within bounds.
        const QRect area = QRect(found->mapTo(top.get(), QPoint(0, 0)), found->size()).intersected(image.rect());
        ASSERT_FALSE(area.isEmpty());
        const DrawnText drawn = readText(image, area);
        // The ink is laid over the background actually measured under the label, so cards and rows
        // with different fills need no expectations of their own.
        const QColor expected = over(Theme::color(text.ink, palette), drawn.background);
        // Thin strokes seldom cover a pixel completely, so some deviation is allowed. Against an
        // expected grey of 102, a drawn 120 passes with 18, while plain black fails with 102.
        EXPECT_LE(distance(drawn.strongest, expected), 24)
            << "drawn " << drawn.strongest.name().toStdString() << " over " << drawn.background.name().toStdString()
            << ", expected " << expected.name().toStdString();
    }
}

} // namespace

TEST(CardInk, TextsInsideCardsAreDrawnInTheirOwnColours)
{
    for (const CardKind &kind : cardKinds()) {
        expectInks(kind, lightPalette(), "light");
        // Lives until the end of the loop turn, so the dark palette covers only the second run and
        // is gone before the next kind is drawn in light.
        PaletteScope dark(darkPalette());
        expectInks(kind, darkPalette(), "dark");
    }
}
