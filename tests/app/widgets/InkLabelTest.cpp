/*
 * Checks a label that takes its colour from a tone and the palette in use, shows its text
 * literally, and can shorten that text to a number of lines or in the middle. The colour tests
 * switch palettes and let events run before reading the result. The elision tests put the label in
 * a shown window of fixed size, because the cut depends on the width the layout gives it. The last
 * test calls the static cut directly, without a widget.
 */
#include "widgets/InkLabel.h"
#include "support/TextFixtures.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/Theme.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;

namespace {

const QString longText = QString::fromUtf8("今天天气很好，我们去公园散步。公园里的桃花开了，很多人带着孩子来拍照。"
                                           "我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。");

} // namespace

TEST(InkLabel, SecondaryTextFollowsTheDarkPalette)
{
    QWidget host;
    auto *label = InkLabel::paragraph(utf8("说明"), larkMeta(), Ink{Tone::secondary}, &host);
    const QColor light = label->palette().color(QPalette::WindowText);
    EXPECT_EQ(light, Theme::color(Tone::secondary, host.palette()));
    {
        test::PaletteScope dark(test::darkPalette());
        // The label may take up the new palette through events, so these are delivered before its
        // colour is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::color(Tone::secondary, test::darkPalette()));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), light);
}

TEST(InkLabel, ADimToneDoesNotFadeFurtherWithEveryChange)
{
    QWidget host;
    auto *label = new InkLabel(utf8("已安装"), larkMeta(), {Tone::secondary}, &host);
    // Taken once, before any switch. If the label worked out its dim colour from its own already
    // dimmed palette, each round would move further from this value.
    const QColor expected = Theme::color(Tone::secondary, host.palette());
    for (int i = 0; i < 3; ++i) {
        host.setPalette(test::darkPalette());
        host.setPalette(test::lightPalette());
        QCoreApplication::processEvents();
        EXPECT_EQ(label->inkColor(), expected) << i;
        EXPECT_EQ(label->palette().color(QPalette::Text), expected) << i;
    }
}

TEST(InkLabel, EveryKindShowsOutsideTextPlain)
{
    // QLabel's default format detects rich text, and this string would pass for it. Each way of
    // building the label has to set plain text itself.
    const QString markup = QStringLiteral("<img src=\"/etc/x.png\"><b>标题</b>");
    QWidget host;
    const QList<InkLabel *> labels = {new InkLabel(markup, &host), new InkLabel(markup, {Tone::secondary}, &host),
                                      new InkLabel(markup, larkMeta(), {}, &host),
                                      InkLabel::paragraph(markup, larkBody(), {}, &host)};
    for (InkLabel *label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), markup);
    }
}

TEST(InkLabel, AFixedColourHoldsThroughChangesUntilAnInkIsSet)
{
    QWidget host;
    // Only colours are read here, so an empty text will do.
    auto *label = new InkLabel(QString(), larkMeta(), {Tone::secondary}, &host);
    const QColor orange(0xE8, 0x7A, 0x00);
    label->setFixedColor(orange);
    EXPECT_EQ(label->inkColor(), orange);
    {
        test::PaletteScope dark(test::darkPalette());
        QCoreApplication::processEvents();
        EXPECT_EQ(label->inkColor(), orange);
    }
    label->setInk({Tone::secondary}); // the same ink as before still drops the fixed colour
    EXPECT_EQ(label->inkColor(), Theme::color(Tone::secondary, host.palette()));
}

TEST(InkLabel, CutToLinesEndsInAnEllipsisAndKeepsTheWholeText)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *label = new InkLabel(longText, larkBody(), {}, &host);
    column->addWidget(label);
    // The stretch takes the spare height of the column. Without it the label could grow with the
    // window, and the height check below would no longer measure its two lines.
    column->addStretch(1);
    label->setMaxLines(2);
    host.resize(240, 400);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(label->isElided());
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
    EXPECT_EQ(label->fullText(), longText);
    // Two lines at the font's spacing, with 4 pixels to spare; a third line would not fit in this
    // bound.
    EXPECT_LE(label->height(), 2 * QFontMetrics(label->font()).lineSpacing() + 4);

    label->setText(utf8("短"));
    EXPECT_FALSE(label->isElided());
    // The limit of two lines still holds here, so the next call has a cut to undo.
    label->setText(longText);
    label->setMaxLines(0); // no limit: the whole text again
    EXPECT_EQ(label->text(), longText);
    EXPECT_FALSE(label->isElided());
}

TEST(InkLabel, MiddleElisionKeepsBothEndsOnOneLine)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    const QString url = QStringLiteral("https://example.org/a/very/long/path/to/the/feed/of/the/news/site/rss.xml");
    auto *label = new InkLabel(url, &host);
    label->setElideMiddle(true);
    column->addWidget(label);
    // At 160 pixels the address cannot fit on one line, so its middle has to go.
    host.resize(160, 100);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(label->isElided());
    EXPECT_FALSE(label->wordWrap());
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("https")));
    EXPECT_TRUE(label->text().endsWith(QStringLiteral(".xml")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("…")));
    EXPECT_EQ(label->fullText(), url);
}

TEST(InkLabel, CutKeepsWholeTextThatFits)
{
    const QFont font = larkBody();
    struct Case {
        QString text;
        int width, lines;
        bool cut;
    };
    // A cut needs both a limit and a known width: 0 lines means no limit, and at width 0 the text
    // comes back whole even with a limit of 2. At 100000 pixels the long text fits on its one
    // line.
    const Case cases[] = {
        {longText, 200, 0, false},   {longText, 200, 2, true},   {longText, 0, 2, false},
        {utf8("短"), 200, 1, false}, {QString(), 200, 1, false}, {longText, 100000, 1, false},
    };
    for (const Case &c : cases) {
        const QString shown = InkLabel::cut(c.text, font, c.width, c.lines);
        EXPECT_EQ(shown != c.text, c.cut) << c.width << " " << c.lines;
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
            // Five characters are enough to show that the start is kept; comparing all of the
            // shown text would fail at the ellipsis.
            EXPECT_TRUE(c.text.startsWith(shown.left(5)));
        }
    }
}
