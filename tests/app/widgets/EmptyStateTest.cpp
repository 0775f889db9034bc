/*
 * Checks the placeholder shown when a page has nothing to display: a title, an optional
 * description and a row of buttons. The tests look up the inner labels by object name and examine
 * them after the event loop has turned, when the layout has placed them. They cover visibility,
 * plain text, the button row, the title's ink in a changed palette and the height of a wrapped
 * description.
 */
#include "widgets/EmptyState.h"
#include "support/TextFixtures.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;

namespace {

// Gives null when no InkLabel has this name, so the names used here must match those that
// EmptyState sets.
InkLabel *part(const EmptyState &state, const char *name)
{
    return state.findChild<InkLabel *>(QString::fromLatin1(name));
}

} // namespace

TEST(EmptyState, DescriptionShowsOnlyWhenThereIsOne)
{
    EmptyState state(QStringLiteral("icloud.slash"), utf8("没有加载到题库"));
    state.resize(600, 400);
    // isVisible() is false for any child of a hidden window, so the state must be shown before
    // hidden parts can be told from visible ones.
    state.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.title(), utf8("没有加载到题库"));
    EXPECT_TRUE(state.description().isEmpty());
    EXPECT_FALSE(part(state, "emptyDescription")->isVisible());
    EXPECT_FALSE(state.extraArea()->isVisible());

    state.setDescription(utf8("请检查网络后刷新"));
    EXPECT_TRUE(part(state, "emptyDescription")->isVisible());
    EXPECT_EQ(state.description(), utf8("请检查网络后刷新"));
    state.setDescription(QString());
    EXPECT_FALSE(part(state, "emptyDescription")->isVisible());
}

TEST(EmptyState, OutsideTextStaysPlain)
{
    // A failure message from a server may look like markup.
    const QString message = QStringLiteral("<img src=\"/etc/x.png\"><b>502</b>");
    EmptyState state(QStringLiteral("icloud.slash"), message, message);
    for (const char *name : {"emptyTitle", "emptyDescription"}) {
        // The format is the check that counts: text() returns the same string even when a label
        // renders it as markup.
        EXPECT_EQ(part(state, name)->textFormat(), Qt::PlainText) << name;
        EXPECT_EQ(part(state, name)->text(), message) << name;
    }
}

TEST(EmptyState, ButtonsOfTheStateAndOfThePageAnswerClicks)
{
    EmptyState state(QStringLiteral("books.vertical"), utf8("还没有题库"));
    QPushButton *online = state.addButton(QStringLiteral("icloud.and.arrow.down"), utf8("去在线题库下载"), true);
    QPushButton *import = state.addButton(QStringLiteral("square.and.arrow.down"), utf8("导入"));
    // Built without a parent; addAction puts it under the state, which then also deletes it.
    auto *go = new QPushButton(utf8("去朗诵"));
    state.addAction(go);
    state.resize(600, 400);
    state.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(online->isDefault());
    EXPECT_FALSE(import->isDefault());
    EXPECT_EQ(go->parentWidget(), &state);
    // One row, in the order they were added.
    EXPECT_NEAR(online->geometry().center().y(), go->geometry().center().y(), 1);
    EXPECT_LT(online->x(), import->x());
    EXPECT_LT(import->x(), go->x());
    QSignalSpy clicked(go, &QPushButton::clicked);
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(EmptyState, QuietTitleIsSecondaryInBothLooks)
{
    QWidget host;
    auto *state = new EmptyState(QStringLiteral("checklist"), utf8("勾选左边的记录"), QString(), &host);
    InkLabel *title = part(*state, "emptyTitle");
    EXPECT_EQ(title->ink(), Ink{});
    state->setQuiet();
    EXPECT_EQ(title->ink(), Ink{Tone::secondary});
    EXPECT_EQ(title->inkColor(), Theme::color(Tone::secondary, host.palette()));
    // The ink is a tone and not a fixed colour, so the same title must give another colour once
    // the dark palette applies, without a second setQuiet().
    test::PaletteScope dark(test::darkPalette());
    QCoreApplication::processEvents();
    EXPECT_EQ(title->inkColor(), Theme::color(Tone::secondary, test::darkPalette()));
}

TEST(EmptyState, ANarrowDescriptionGetsItsWholeHeight)
{
    EmptyState state(QStringLiteral("book"), utf8("还没有可复述的朗诵"),
                     utf8("读过的朗诵会出现在这里；也可以改选新闻、题库，或自己输入内容。读过的朗诵会出现在这里。"));
    // 200 is far narrower than the 800 of the state, which forces the text to wrap and need
    // several lines.
    state.setDescriptionWidth(200);
    state.resize(800, 600);
    state.show();
    QCoreApplication::processEvents();
    InkLabel *description = part(state, "emptyDescription");
    EXPECT_EQ(description->width(), 200);
    EXPECT_GE(description->height(), description->heightForWidth(200));
    // Centred under the title.
    EXPECT_NEAR(description->geometry().center().x(), state.rect().center().x(), 1);
}
