/*
 * Checks followField, which copies a value into a text field unless the user is working in it.
 * Having the focus is what counts as typing, so the tests move the focus between the field and a
 * second one before each call. They also watch textChanged, because a followed value must not look
 * like an edit.
 */
#include "widgets/FollowField.h"

#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace lark;

namespace {

class FollowFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fields are created without a parent; adding them to the layout puts them under the
        // window, which then owns them.
        auto *layout = new QVBoxLayout(&window);
        line = new QLineEdit;
        plain = new QPlainTextEdit;
        other = new QLineEdit;
        layout->addWidget(line);
        layout->addWidget(plain);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // A widget has the focus only while its window is active, so every focus() call depends on
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void focus(QWidget *w)
    {
        w->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }, lark::test::kWaitLimitMs));
    }

    QWidget window;
    QLineEdit *line = nullptr;
    QPlainTextEdit *plain = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST_F(FollowFieldTest, OneLineFieldFollowsUnlessTypedIn)
{
    const QString address = QStringLiteral("https://mirror.example.org/models/sherpa-onnx/very/long/path/");
    struct Case {
        const char *name;
        bool focused;
        bool force;
        QString shown;
        QString expected;
    };
    const Case cases[] = {
        {"not focused: follows", false, false, QStringLiteral("old"), address},
        {"typed in: keeps the typing", true, false, QStringLiteral("typ"), QStringLiteral("typ")},
        {"typed in, forced: follows", true, true, QStringLiteral("typ"), address},
        {"already shown: untouched", false, false, address, address},
    };
    for (const Case &c : cases) {
        line->setText(c.shown);
        focus(c.focused ? static_cast<QWidget *>(line) : other);
        // The cursor is set after the text and the focus, since both can move it. Position 2 lies
        // inside even the shortest text here, and the spy starts last so that this preparation is
        // not counted.
        line->setCursorPosition(2);
        QSignalSpy edits(line, &QLineEdit::textChanged);
        followField(line, address, c.force);
        EXPECT_EQ(line->text(), c.expected) << c.name;
        EXPECT_EQ(edits.count(), 0) << c.name << ": following is no edit";
        const bool replaced = c.shown != c.expected;
        // A replaced text puts the cursor at 0, while an untouched one leaves it at 2, which also
        // shows that an equal text is not set again.
        EXPECT_EQ(line->cursorPosition(), replaced ? 0 : 2) << c.name << ": a long address shows its start";
    }
}

TEST_F(FollowFieldTest, PromptFollowsUnlessTypedIn)
{
    plain->setPlainText(QStringLiteral("旧提示"));
    focus(plain);
    QSignalSpy edits(plain, &QPlainTextEdit::textChanged);
    followField(plain, QStringLiteral("新提示"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("旧提示"));

    // The same text is passed again once the focus has left; the refused call is not expected to
    // take effect later by itself.
    focus(other);
    followField(plain, QStringLiteral("新提示"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("新提示"));
    EXPECT_EQ(edits.count(), 0);
}
