// Texts of one very long line (an article pasted without line breaks) and
// long passages: the reading text lays its document out once per width in
// use, whatever the layouts around it ask, and is drawn and hit at its own
// width; the scored passage finds characters and heights as a full walk
// would.
#include "support/EventWait.h"
#include "widgets/ReadingView.h"
#include "widgets/ScoredPassage.h"
#include "widgets/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using namespace lark;

namespace {

QString oneLongLine(int bytes)
{
    const QString sentence = QStringLiteral("这是一篇很长的文章，没有换行，夹着 English words 和数字。");
    QString text;
    for (int n = 0; text.toUtf8().size() < bytes; ++n)
        text += sentence + QString::number(n);
    return text;
}

// The height a fresh document with the same content has at `width`.
int referenceHeight(const QTextEdit &text, int width, int bottomPad)
{
    std::unique_ptr<QTextDocument> copy(text.document()->clone());
    copy->setTextWidth(width);
    return int(std::ceil(copy->size().height())) + bottomPad;
}

} // namespace

TEST(ReadingViewLayout, ALongLineIsLaidOutOncePerWidthInAScrolledPage)
{
    // The detail pane of a bank text: the text in a column of a resizable
    // scroll area, among other rows.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    area.setWidget(page);
    area.resize(700, 500);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    const QString line = oneLongLine(60'000);
    auto *text = new ReadingView(line, Theme::sansFont(18), 6, page);
    column->addWidget(text);
    column->addStretch(1);
    ASSERT_EVENTUALLY(text->isVisible() && text->height() > 500);
    test::deliverPostedEvents();
    text->viewport()->repaint();

    // Laid out at the width it has, and at most once before at the width
    // without the scroll bar the tall text brings.
    const int width = text->viewport()->width();
    EXPECT_EQ(text->document()->textWidth(), width);
    EXPECT_LE(text->layoutCount(), 2);
    const int laid = text->layoutCount();
    const int height = referenceHeight(*text, width, 2);
    EXPECT_EQ(text->heightForWidth(width), height);
    EXPECT_GE(text->height(), height);
    EXPECT_EQ(text->toPlainText(), line);

    // A narrower window lays it out once more, at the new width.
    area.resize(500, 500);
    ASSERT_EVENTUALLY(text->viewport()->width() < width);
    test::deliverPostedEvents();
    text->viewport()->repaint();
    EXPECT_EQ(text->document()->textWidth(), text->viewport()->width());
    EXPECT_EQ(text->layoutCount(), laid + 1);
    EXPECT_EQ(text->heightForWidth(text->viewport()->width()), referenceHeight(*text, text->viewport()->width(), 2));
}

TEST(ReadingViewLayout, AHeightAskedAtAnotherWidthIsKeptAndTheTextIsDrawnAtItsOwn)
{
    ReadingView text(oneLongLine(20'000), Theme::sansFont(18), 6);
    text.resize(600, 400);
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    const int own = text.viewport()->width();
    const int laid = text.layoutCount();

    // A layout probing another width: one layout there, none for asking again.
    const int narrow = text.heightForWidth(300);
    EXPECT_EQ(narrow, referenceHeight(text, 300, 2));
    EXPECT_EQ(text.heightForWidth(300), narrow);
    EXPECT_EQ(text.layoutCount(), laid + 1);

    // Drawn, hit and selected at its own width again.
    text.viewport()->repaint();
    EXPECT_EQ(text.document()->textWidth(), own);
    const QPoint start = text.cursorRect(QTextCursor(text.document())).center();
    QTest::mouseDClick(text.viewport(), Qt::LeftButton, {}, start);
    EXPECT_TRUE(text.textCursor().hasSelection());
    EXPECT_EQ(text.textCursor().selectionStart(), 0);
    // Both heights stay known until the text changes.
    EXPECT_EQ(text.heightForWidth(300), narrow);
    EXPECT_EQ(text.layoutCount(), laid + 2);
}

TEST(ReadingViewLayout, NormalTextsKeepTheirHeightAndLines)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"one line", QStringLiteral("春眠不觉晓")},
        {"paragraphs", QStringLiteral("第一段，有好几个字。\n\n第三段在空行后面。")},
        {"wrapping", QStringLiteral("床前明月光，疑是地上霜。举头望明月，低头思故乡。").repeated(8)},
    };
    for (const auto &c : cases) {
        ReadingView text(c.text, Theme::sansFont(18), 6);
        text.resize(320, 100);
        text.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&text)) << c.name;
        const int width = text.viewport()->width();
        EXPECT_EQ(text.heightForWidth(width), referenceHeight(text, width, 2)) << c.name;
        EXPECT_EQ(text.heightForWidth(160), referenceHeight(text, 160, 2)) << c.name;
        EXPECT_EQ(text.toPlainText(), c.text) << c.name;
        // A hint that asks no layout at an unknown width still gives a line.
        EXPECT_GE(text.minimumSizeHint().height(), QFontMetrics(Theme::sansFont(18)).height()) << c.name;
    }
}

namespace {

QList<CharScore> passage(const QString &text)
{
    QList<CharScore> out;
    double t = 0;
    for (const QChar c : text) {
        out.append(CharScore(QString(c), 80, CharStatus::ok, t, t + 0.2));
        t += 0.25;
    }
    return out;
}

} // namespace

TEST(ScoredPassageLongText, EveryCharacterIsFoundWhereItIsDrawn)
{
    // Paragraphs, an empty line, punctuation kept with the character before
    // it, with and without pinyin, left and centred.
    const QString text = QStringLiteral("床前明月光，疑是地上霜。\n\n举头望明月，低头思故乡。\n")
                       + QStringLiteral("春眠不觉晓").repeated(30);
    const QList<CharScore> chars = passage(text);
    PinyinList pinyin;
    for (qsizetype i = 0; i < chars.size(); ++i)
        pinyin.append(i % 3 ? std::optional<QString>(QStringLiteral("míng")) : std::nullopt);
    for (const bool centered : {false, true}) {
        for (const bool withPinyin : {false, true}) {
            ScoredPassage view;
            view.setFontSize(22);
            view.setChars(chars);
            view.setCentered(centered);
            if (withPinyin)
                view.setPinyin(pinyin);
            view.resize(300, view.heightForWidth(300));
            for (qsizetype i = 0; i < chars.size(); ++i) {
                const QRectF r = view.characterRect(i);
                if (chars[i].character == QLatin1String("\n")) {
                    EXPECT_TRUE(r.isNull());
                    continue;
                }
                EXPECT_EQ(view.characterAt(r.center()), i) << i << " centred " << centered << " pinyin " << withPinyin;
            }
            // Between lines, left of a centred line and below the text: none.
            EXPECT_EQ(view.characterAt(QPointF(5, view.height() + 10)), std::nullopt);
            EXPECT_EQ(view.characterAt(QPointF(-5, 5)), std::nullopt);
        }
    }
}

TEST(ScoredPassageLongText, HeightsFollowTheTextAndTheLineSpacing)
{
    ScoredPassage view;
    view.setFontSize(20);
    view.setChars(passage(QStringLiteral("春眠不觉晓").repeated(40)));
    const int before = view.heightForWidth(200);
    EXPECT_EQ(view.heightForWidth(200), before);
    view.setLineSpacing(30);
    EXPECT_GT(view.heightForWidth(200), before);
    view.setChars(passage(QStringLiteral("春眠")));
    EXPECT_LT(view.heightForWidth(200), before);
    // The preferred width is the text's own when one line holds it.
    EXPECT_LT(view.sizeHint().width(), 100);
    view.setChars(passage(QStringLiteral("春眠不觉晓").repeated(40)));
    EXPECT_EQ(view.sizeHint().width(), 720);
}

TEST(ScoredPassageLongText, APaintOfPartOfALongPassageDrawsWhatAFullPaintDraws)
{
    ScoredPassage view;
    view.setFontSize(22);
    view.setChars(passage(QStringLiteral("床前明月光，疑是地上霜。举头望明月，低头思故乡。").repeated(200)));
    const int h = view.heightForWidth(400);
    view.resize(400, h);
    QImage full(400, h, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::white);
    {
        QPainter p(&full);
        view.paintPassage(p, QRect(0, 0, 400, h));
    }
    const QRect part(0, h / 2, 400, 120);
    QImage clipped(400, h, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::white);
    {
        QPainter p(&clipped);
        p.setClipRect(part);
        view.paintPassage(p, part);
    }
    EXPECT_EQ(clipped.copy(part), full.copy(part));
}
