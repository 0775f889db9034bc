// Long runs with no place to break (a Latin name, an address, a file name):
// the shown text gains zero-width breaks inside them, so wrapped labels and
// the questions of a window's presenter keep every line inside their edge.
#include "widgets/BreakAnywhere.h"
#include "support/EventWait.h"
#include "support/ui/ClippedText.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/InkLabel.h"
#include "widgets/WindowPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;

namespace {

const QChar kBreak(0x200B);

// A 300-character name: Chinese around a 100-letter Latin run.
QString longName()
{
    QString latin;
    for (int i = 0; i < 100; ++i)
        latin += QChar(u'a' + i % 26);
    QString name = QStringLiteral("题库") + latin;
    while (name.size() < 300)
        name += QStringLiteral("很长的名字");
    return name.left(300);
}

} // namespace

TEST(BreakAnywhere, OnlyRunsLongerThanAWordGainBreaks)
{
    const struct {
        const char *text;
        bool changed;
    } cases[] = {
        {"", false},
        {"今天天气很好，我们一起去公园散步，看见很多人在湖边跑步。", false},
        {"The quick brown fox jumps over the lazy dog again and again.", false},
        {"internationalization", false}, // a long word, but a word
        {"https://example.com/a/very/long/path/that/goes/on", false},
        {"abcdefghijklmnopqrstuvwxyzabcdefghij", true},
        {"题库「0f3c9a7be21d44c8a1f0e6d2b7c35a9e」", true},
        {"request_id=0f3c9a7be21d44c8a1f0e6d2b7c35a9e done", true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const QString shown = breakAnywhere(text);
        EXPECT_EQ(shown != text, c.changed);
        // Nothing but breaks is added, and a second pass adds none.
        EXPECT_EQ(withoutBreaks(shown), text);
        EXPECT_EQ(breakAnywhere(shown), shown);
    }
}

TEST(BreakAnywhere, CharactersAreNeverSplitFromTheirMarks)
{
    // A letter outside the basic plane and one with a combining accent.
    QString run;
    for (int i = 0; i < 8; ++i)
        run += QStringLiteral("a\U0001D400e\u0301");
    const QString shown = breakAnywhere(run);
    ASSERT_NE(shown, run);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) != kBreak)
            continue;
        ASSERT_GT(i, 0);
        ASSERT_LT(i + 1, shown.size());
        EXPECT_FALSE(shown.at(i - 1).isHighSurrogate());
        EXPECT_FALSE(shown.at(i + 1).isLowSurrogate());
        EXPECT_NE(shown.at(i + 1), QChar(0x0301));
    }
}

// A wrapped label, however its wrapping and text were set, keeps each line
// of a long run inside its width; cut to lines, it still ends in "…".
TEST(BreakAnywhere, WrappedInkLabelsKeepEveryLineInside)
{
    QWidget root;
    root.resize(300, 600);
    auto *column = new QVBoxLayout(&root);
    auto *paragraph = InkLabel::paragraph(longName(), QFont(), Ink{}, &root);
    auto *later = new InkLabel(longName(), &root);
    auto *cut = clampedLabel(longName(), QFont(), Tone::primary, 2, &root);
    auto *plain = new InkLabel(longName(), &root);
    column->addWidget(paragraph);
    column->addWidget(later);
    column->addWidget(cut);
    column->addWidget(plain);
    static_cast<QLabel *>(later)->setWordWrap(true); // through the base class
    root.show();
    test::deliverPostedEvents();

    for (const InkLabel *label : {paragraph, later, cut}) {
        SCOPED_TRACE(label == paragraph ? "paragraph" : label == later ? "wrapped later" : "cut");
        EXPECT_EQ(label->fullText(), longName());
        const test::WidestLine widest = test::widestLine(label);
        EXPECT_GT(widest.room, 0);
        EXPECT_LE(widest.line, widest.room);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
    EXPECT_FALSE(paragraph->isElided());
    if (cut->isElided()) {
        EXPECT_TRUE(cut->text().endsWith(QStringLiteral("…")));
    }
    // One line, not wrapped: its text stays as set.
    EXPECT_EQ(plain->text(), longName());
    EXPECT_FALSE(plain->isElided());
}

// The alert of a window (deleting a bank with a long name) wraps the Latin
// run as well as the Chinese: every line inside the box, nothing cut.
TEST(BreakAnywhere, AQuestionNamingALongNameKeepsEveryLineInTheBox)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    WindowPresenter presenter(&window);
    PresenterQuestion question;
    question.message = QStringLiteral("删除整个题库「%1」？").arg(longName());
    question.informativeText =
        QStringLiteral("题库「%1」的 3 条内容会一起删除，已有的练习记录不受影响。").arg(longName());
    question.buttons = {PresenterButton{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    int answered = -2;
    presenter.ask(question, [&](int index) { answered = index; });
    QMessageBox *box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        box = window.findChild<QMessageBox *>();
        return box && box->isVisible();
    }));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("questionMessage"));
        return label && label->isVisible() && label->height() > label->fontMetrics().height();
    }));
    const QList<std::pair<const char *, QString>> texts = {{"questionMessage", question.message},
                                                           {"questionInformative", question.informativeText}};
    for (const auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(withoutBreaks(label->text()), text);
        const test::WidestLine widest = test::widestLine(label);
        EXPECT_LE(widest.line, widest.room);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
    }
    EXPECT_EQ(test::clippedText(box), QStringList());
    box->reject();
    ASSERT_TRUE(test::waitUntil([&] { return answered == -1; }));
}

TEST(ClippedText, AWrappedLineRunningPastTheRightEdgeIsFound)
{
    QWidget root;
    root.resize(300, 400);
    auto *label = new QLabel(longName(), &root);
    label->setWordWrap(true);
    label->setGeometry(0, 0, 300, 400);
    root.show();
    test::deliverPostedEvents();
    const QStringList found = test::clippedText(&root);
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("runs past the right edge"))) << found[0].toStdString();

    setWrappingText(label, longName());
    label->setGeometry(0, 0, 300, label->heightForWidth(300));
    EXPECT_EQ(test::clippedText(&root), QStringList());
}
