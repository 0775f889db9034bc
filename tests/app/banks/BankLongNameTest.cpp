// A bank whose name, description and text title are 300 characters with a
// 100-letter Latin run: the open text's title and the bank's description
// wrap inside the detail pane, and the alert asking to delete the bank, put
// up by the page's own window, keeps every line of the name inside the box.
#include "app/state/AppStateFixture.h"
#include "banks/BankView.h"
#include "content/BankStore.h"
#include "support/EventWait.h"
#include "support/ui/ClippedText.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/WindowPresenter.h"

#include "app/pickers/BankTestData.h"

#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// Builds the text from the head, the letters a to z repeated up to 100, and Chinese filler. With a
// two-character head that is 102 characters; the filler adds 8 a round, so 25 rounds reach 302 and
// the cut leaves 300. The Latin run has no space in it, so it wraps only if the label can break
// inside a word.
QString longName(const QString &head)
{
    QString latin;
    for (int i = 0; i < 100; ++i)
        latin += QChar(u'a' + i % 26);
    QString name = head + latin;
    while (name.size() < 300)
        name += QStringLiteral("这个名字还在继续");
    return name.left(300);
}

// The label lies inside `area`'s viewport, every line inside the label.
void expectInside(const QLabel *label, const QScrollArea *area)
{
    ASSERT_NE(label, nullptr);
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_TRUE(label->isVisible());
    const QRect inViewport(label->mapTo(area->viewport(), QPoint(0, 0)), label->size());
    EXPECT_LE(inViewport.right(), area->viewport()->width());
    const WidestLine widest = widestLine(label);
    EXPECT_GT(widest.room, 0);
    EXPECT_LE(widest.line, widest.room);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

// The bank is saved before the view is made, so the library the view reads already holds it; the
// tests look it up without a reload. app is declared before window, so the view, a child of
// window, is destroyed while the state it refers to still exists.
class BankLongNameTest : public AppStateFixture {
protected:
    BankLongNameTest()
    {
        BankCollection bank = makeBank(QStringLiteral("long"), longName(QStringLiteral("题库")), 2);
        bank.description = longName(QStringLiteral("说明"));
        bank.items[0].title = longName(QStringLiteral("标题"));
        BankStore(app->userURL()).save(bank);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new BankView(*app, presenter, &window);
        layout->addWidget(view);
    }

    std::unique_ptr<AppState> app = makeState();
    QWidget window;
    WindowPresenter presenter{&window};
    BankView *view = nullptr;
};

} // namespace

TEST_F(BankLongNameTest, TheOpenTextsTitleAndTheDescriptionWrapInsideTheDetailPane)
{
    // The narrow window forces the most wrapping; the wide one checks that the labels follow when
    // the same view is laid out again.
    for (const QSize &size : {QSize(700, 600), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.show();
        view->open(*view->library().collection(QStringLiteral("long")));
        view->setSelectedItemIDs({QStringLiteral("long-0")});
        // Qt posts layout requests as events, so the labels have their final sizes only once these
        // are delivered. Measuring earlier would read the sizes from before the text was shown.
        deliverPostedEvents();
        auto *detail = view->findChild<QScrollArea *>(QStringLiteral("detail"));
        ASSERT_NE(detail, nullptr);
        // The pane's content is no wider than the pane: nothing is pushed
        // out of sight on the right.
        EXPECT_LE(detail->widget()->width(), detail->viewport()->width());
        auto *title = detail->findChild<QLabel *>(QStringLiteral("detailTitle"));
        expectInside(title, detail);
        EXPECT_EQ(withoutBreaks(title->text()), longName(QStringLiteral("标题")));
        auto *description = view->findChild<QLabel *>(QStringLiteral("bankDescription"));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(withoutBreaks(description->text()), longName(QStringLiteral("说明")));
        const WidestLine widest = widestLine(description);
        EXPECT_LE(widest.line, widest.room);
        EXPECT_LE(description->mapTo(view, QPoint(description->width(), 0)).x(), view->width());
    }
}

TEST_F(BankLongNameTest, TheDeleteAlertKeepsTheWholeNameInsideTheBox)
{
    window.resize(900, 600);
    window.show();
    view->setSelecting(true);
    view->setSelectedIDs({QStringLiteral("long")});
    view->confirmDelete();
    QMessageBox *box = nullptr;
    // confirmDelete returns without waiting for an answer, so the box is looked for among the
    // window's children until it is on screen.
    ASSERT_TRUE(waitUntil([&] {
        box = window.findChild<QMessageBox *>();
        return box && box->isVisible();
    }));
    auto *message = box->findChild<QLabel *>(QStringLiteral("questionMessage"));
    ASSERT_NE(message, nullptr);
    // The box can be visible before its height has followed the wrapped text. The line checks
    // below are worth something only once the label is as tall as its width asks for.
    ASSERT_TRUE(waitUntil([&] { return message->height() >= message->heightForWidth(message->width()); }));
    EXPECT_EQ(withoutBreaks(message->text()),
              QStringLiteral("删除整个题库「%1」？").arg(longName(QStringLiteral("题库"))));
    for (const char *name : {"questionMessage", "questionInformative"}) {
        SCOPED_TRACE(name);
        auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const WidestLine widest = widestLine(label);
        EXPECT_LE(widest.line, widest.room);
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
    }
    EXPECT_EQ(clippedText(box), QStringList());
    box->reject();
    // The box must be gone from the window, not just hidden, before the library is checked, so the
    // answer has been dealt with by then.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QMessageBox *>() == nullptr; }));
    // Cancelled: the bank stays.
    EXPECT_NE(view->library().collection(QStringLiteral("long")), nullptr);
}
