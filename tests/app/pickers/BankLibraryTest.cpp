/*
 * Checks how banks and packages become a tree of rows, which of those rows are visible, and how a
 * card list shows them and answers taps. The tests build a library in memory, pass the result of
 * standalone() to rows(), then hand the rows to visibleRows() or to a LibraryCardList. The list
 * works directly on an expanded set, and in selection mode on a selection set, that belong to the
 * test, so a tap is checked by reading those sets afterwards.
 */
#include "pickers/BankLibrary.h"
#include "pickers/LibraryCardList.h"
#include "widgets/AnimationClock.h"
#include "widgets/CardStyle.h"
#include "widgets/InkLabel.h"
#include "widgets/Motion.h"

#include "app/pickers/BankTestData.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// Two packages sharing bank "b", one of them naming "a" twice and a missing
// bank, plus a folder whose only leaf is missing; two banks of their own.
BankLibrary sampleLibrary()
{
    BankLibrary library;
    library.collections = {makeBank("a", "古诗", 3), makeBank("b", "散文", 2), makeBank("c", "新闻", 4),
                           makeBank("d", "绕口令", 1)};
    // The third argument of bankNode names the leaf within its package; without it the row takes
    // the bank's own name, so n1 shows 唐诗 and n2 shows 散文.
    library.packages = {
        makePackage("p1", "入门包",
                    {folderNode("f1", "第一单元", {bankNode("n1", "a", QStringLiteral("唐诗")), bankNode("n2", "b")}),
                     bankNode("n3", "a"), bankNode("n4", "gone"),
                     folderNode("f2", "空单元", {bankNode("n5", "gone")})}),
        makePackage("p2", "进阶包", {bankNode("m1", "b")}),
    };
    return library;
}

// Flattens rows to id@depth strings, so one list comparison checks order and nesting together.
// Package rows carry a pkg: prefix, folder rows the node's id and bank rows the bank's id, so leaf
// n3 reads a@1 and not n3@1.
QStringList ids(const QList<VisibleRow> &entries)
{
    QStringList out;
    for (const VisibleRow &e : entries)
        out << QStringLiteral("%1@%2").arg(e.row->id).arg(e.depth);
    return out;
}

} // namespace

TEST(BankLibrary, RowsPutPackagesFirstAndSharedBanksUnderEveryPackage)
{
    const BankLibrary library = sampleLibrary();
    // Standalone banks are those that no package refers to: a and b are used by the packages,
    // which leaves c and d in library order.
    const QList<BankSummary> standalone = library.standalone();
    ASSERT_EQ(standalone.size(), 2);
    EXPECT_EQ(standalone[0].id, "c");
    EXPECT_EQ(standalone[1].id, "d");

    const QList<LibraryRow> rows = library.rows(standalone);
    ASSERT_EQ(rows.size(), 4);
    const LibraryRow &p1 = rows[0];
    EXPECT_EQ(p1.id, "pkg:p1");
    EXPECT_TRUE(p1.isPackage);
    // "a" is referenced twice (3 + 3), "b" once (2), the missing bank adds 0.
    EXPECT_EQ(p1.subtitle, "题库包 · 8 条");
    ASSERT_TRUE(p1.children);
    ASSERT_EQ(p1.children->size(), 3); // the missing leaf gives no row
    const LibraryRow &unit = p1.children->at(0);
    EXPECT_EQ(unit.title, "第一单元");
    EXPECT_EQ(unit.subtitle, "5 条");
    EXPECT_FALSE(unit.collection);
    EXPECT_EQ(unit.children->at(0).title, "唐诗"); // the node's name wins
    EXPECT_EQ(unit.children->at(0).subtitle, "3 条");
    EXPECT_EQ(unit.children->at(1).title, "散文");
    const LibraryRow &empty = p1.children->at(2);
    EXPECT_EQ(empty.title, "空单元");
    EXPECT_EQ(empty.subtitle, "0 条");
    // An empty folder keeps a children list with nothing in it, whereas a bank row has no list at
    // all, as rows[2] shows below.
    EXPECT_TRUE(empty.children && empty.children->isEmpty());

    EXPECT_EQ(rows[1].subtitle, "题库包 · 2 条");
    EXPECT_EQ(rows[1].children->at(0).id, "b"); // same id as under p1
    EXPECT_EQ(rows[2].id, "c");
    EXPECT_EQ(rows[2].subtitle, "4 条");
    EXPECT_FALSE(rows[2].children);

    // The folders and the missing bank are left out, and b counts once although two packages hold
    // it.
    EXPECT_EQ(library.selectableIDs(), (QSet<QString>{"a", "b", "c", "d", "pkg:p1", "pkg:p2"}));
}

TEST(BankLibrary, EdgeRows)
{
    BankLibrary library;
    EXPECT_TRUE(library.rows(library.standalone()).isEmpty());

    library.packages = {makePackage("p", "全丢了", {bankNode("x", "nope")})};
    // folderNode takes a name, so the name is cleared afterwards to get a folder without one; its
    // row must still appear, with an empty title.
    PackageNode nameless = folderNode("f", QString(), {});
    nameless.name.reset();
    library.packages[0].nodes.append(nameless);
    const QList<LibraryRow> rows = library.rows({});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].subtitle, "题库包 · 0 条");
    ASSERT_EQ(rows[0].children->size(), 1);
    EXPECT_EQ(rows[0].children->at(0).title, QString());
    EXPECT_EQ(rows[0].count(), 0);
}

TEST(BankLibrary, VisibleFollowsTheExpandedSetDepthFirst)
{
    const BankLibrary library = sampleLibrary();
    const QList<LibraryRow> rows = library.rows(library.standalone());
    struct Case {
        QSet<QString> expanded;
        QStringList visible;
    };
    // In the last case a and b each appear twice: at depth 2 under f1, then a again directly in p1
    // and b again in p2, both at depth 1.
    const QList<Case> cases = {
        {{}, {"pkg:p1@0", "pkg:p2@0", "c@0", "d@0"}},
        // A folder inside a collapsed package stays hidden.
        {{"f1"}, {"pkg:p1@0", "pkg:p2@0", "c@0", "d@0"}},
        {{"pkg:p1"}, {"pkg:p1@0", "f1@1", "a@1", "f2@1", "pkg:p2@0", "c@0", "d@0"}},
        {{"pkg:p1", "f1", "pkg:p2"},
         {"pkg:p1@0", "f1@1", "a@2", "b@2", "a@1", "f2@1", "pkg:p2@0", "b@1", "c@0", "d@0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(visibleRows(rows, c.expanded)), c.visible);
}

TEST(LibraryCardList, TapDependsOnModeAndKind)
{
    const BankLibrary library = sampleLibrary();
    const QList<LibraryRow> rows = library.rows(library.standalone());
    // These refer to the test's own rows, not to the list's cards, so they stay valid however
    // often a tap changes what the list shows.
    const LibraryRow &package = rows[0];
    const LibraryRow &folder = package.children->at(0);
    const LibraryRow &bank = rows[2];

    QSet<QString> expanded;
    LibraryCardList list(expanded);
    list.setRows(rows);
    QSignalSpy opened(&list, &LibraryCardList::opened);

    // Outside selection mode: packages and folders expand, banks open.
    list.tap(package);
    EXPECT_TRUE(expanded.contains("pkg:p1"));
    list.tap(folder);
    EXPECT_TRUE(expanded.contains("f1"));
    list.tap(package);
    EXPECT_FALSE(expanded.contains("pkg:p1"));
    list.tap(bank);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].value<BankSummary>().id, "c");

    // Selection mode: packages and banks toggle, folders still expand.
    QSet<QString> selection;
    // Passing a selection set switches the list to selection mode, where taps on packages and
    // banks write to that set.
    list.setSelection(&selection);
    list.tap(package);
    list.tap(bank);
    EXPECT_EQ(selection, (QSet<QString>{"pkg:p1", "c"}));
    // The third tap above had collapsed the package, and it must stay so: this tap selected it
    // without expanding it.
    EXPECT_FALSE(expanded.contains("pkg:p1"));
    list.tap(folder);
    EXPECT_FALSE(expanded.contains("f1"));
    list.tap(bank);
    EXPECT_EQ(selection, (QSet<QString>{"pkg:p1"}));
    EXPECT_EQ(opened.size(), 1);

    // A bank shared by two expanded packages is marked under both.
    expanded = {"pkg:p1", "f1", "pkg:p2"};
    selection = {"b"};
    // Both sets were assigned without the list taking part, so it must be told to bring its cards
    // in line with them.
    list.refresh();
    int marked = 0;
    for (CardButton *card : list.cards())
        if (card->property("rowID").toString() == "b") {
            auto *mark = card->findChild<QLabel *>("selectionMark");
            ASSERT_NE(mark, nullptr);
            marked += mark->property("selected").toBool();
        }
    // One card sits under f1 in p1 and one directly under p2; both carry the rowID b.
    EXPECT_EQ(marked, 2);
}

TEST(LibraryCardList, CardsShowIndentChevronAndContextMenu)
{
    const BankLibrary library = sampleLibrary();
    const QList<LibraryRow> rows = library.rows(library.standalone());
    QSet<QString> expanded{"pkg:p1"};
    LibraryCardList list(expanded);
    list.setRows(rows);
    // With p1 open the cards are pkg:p1, f1, a, f2, pkg:p2, c and d; the banks inside f1 stay
    // hidden because f1 is closed.
    ASSERT_EQ(list.cards().size(), 7);
    EXPECT_EQ(list.cards()[1]->contentsMargins().left(), 24);
    EXPECT_EQ(list.cards()[0]->findChild<QToolButton *>("chevron")->property("expanded").toBool(), true);
    // The icon-only chevron is named for a screen reader: what a click does, to which card.
    const auto chevronName = [&list](int card) {
        // Looked up anew on each call, so a name read after a toggle comes from the card then in
        // the list.
        return list.cards()[card]->findChild<QToolButton *>("chevron")->accessibleName();
    };
    const auto titleOf = [&list](int card) { return list.cards()[card]->findChild<InkLabel *>("title")->fullText(); };
    EXPECT_EQ(chevronName(0), QStringLiteral("收起“%1”").arg(titleOf(0)));
    EXPECT_EQ(chevronName(2), QStringLiteral("打开“%1”").arg(titleOf(2)));
    EXPECT_FALSE(titleOf(2).isEmpty());

    // A click on the chevron of a package expands it in every mode.
    QSet<QString> selection;
    list.setSelection(&selection);
    // The click goes to the chevron and not to the card, so it collapses p1 and leaves the
    // selection empty, where a tap on the card would have selected the package.
    list.cards()[0]->findChild<QToolButton *>("chevron")->click();
    EXPECT_FALSE(expanded.contains("pkg:p1"));
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(chevronName(0), QStringLiteral("展开“%1”").arg(titleOf(0)));

    const LibraryRow &bankRow = rows[2];
    // Index 2 now means bank c: with p1 collapsed the cards are pkg:p1, pkg:p2, c and d, whereas
    // before the click it was bank a.
    EXPECT_EQ(list.cards()[2]->findChild<QLabel *>("meta")->text(), "4 条 · 2026年1月1日");
    // "删除" only with a delete action, and never on a folder.
    EXPECT_EQ(list.contextMenu(bankRow, &list), nullptr);
    list.setDeleteEnabled(true);
    std::unique_ptr<QMenu> menu(list.contextMenu(bankRow, &list));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "删除");
    QSignalSpy deleted(&list, &LibraryCardList::deleteRequested);
    menu->actions()[0]->trigger();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].value<LibraryRow>().id, "c");
    EXPECT_EQ(list.contextMenu(rows[0].children->at(0), &list), nullptr);
    std::unique_ptr<QMenu> packageMenu(list.contextMenu(rows[0], &list));
    EXPECT_NE(packageMenu, nullptr);
}

TEST(LibraryCardList, LongTitlesAndDescriptionsEndInAnEllipsisAtTheirLineLimits)
{
    // Months and days are written without a leading zero.
    EXPECT_EQ(LibraryCardList::importDate(QDate(2026, 1, 8)), "2026年1月8日");
    EXPECT_EQ(LibraryCardList::importDate(QDate(2025, 12, 31)), "2025年12月31日");

    BankCollection bank = makeBank("long", QStringLiteral("很长的题库名").repeated(12), 1);
    // Noon UTC is still 8 January in zones from UTC-12 to just short of UTC+12, which keeps the
    // expected date steady there.
    bank.importedAt = QDateTime(QDate(2026, 1, 8), QTime(12, 0), Qt::UTC);
    bank.description = QStringLiteral("这段说明写得很长很长，").repeated(30);
    BankCollection shortBank = makeBank("short", "古诗", 2);
    shortBank.description = QStringLiteral("短说明");
    BankLibrary library;
    library.collections = {bank, shortBank};
    QSet<QString> expanded;
    LibraryCardList list(expanded);
    list.resize(420, 600);
    list.setRows(library.rows(library.standalone()));
    list.show();
    // The cut depends on the width the cards really get, so the list is shown at 420 pixels before
    // anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    auto *title = list.cards()[0]->findChild<InkLabel *>("title");
    auto *description = list.cards()[0]->findChild<InkLabel *>("description");
    ASSERT_TRUE(title && description);
    EXPECT_EQ(title->fullText(), bank.name);
    EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
    EXPECT_LT(title->height(), QFontMetrics(title->font()).lineSpacing() * 2);
    EXPECT_TRUE(description->text().endsWith(u'…'));
    EXPECT_LT(description->height(), QFontMetrics(description->font()).lineSpacing() * 3);
    // Together with the bound above, a height between one and three line spacings means that the
    // description takes two lines.
    EXPECT_GT(description->height(), QFontMetrics(description->font()).lineSpacing());
    EXPECT_EQ(list.cards()[0]->findChild<QLabel *>("meta")->text(), "1 条 · 2026年1月8日");

    // What fits is shown whole, without a mark.
    EXPECT_EQ(list.cards()[1]->findChild<InkLabel *>("title")->text(), "古诗");
    EXPECT_EQ(list.cards()[1]->findChild<InkLabel *>("description")->text(), "短说明");
}

TEST(LibraryCardList, TheChevronTurnsOverAFractionOfASecondOrAtOnceWithReducedMotion)
{
    const BankLibrary library = sampleLibrary();
    const QList<LibraryRow> rows = library.rows(library.standalone());
    // The setting is shared by the whole program, so the value found here is put back at the end
    // for the tests that follow.
    const bool reducedBefore = Motion::reduced();
    Motion::setReduced(false);
    QSet<QString> expanded{"pkg:p1"};
    LibraryCardList list(expanded);
    // Time moves when advance() is called and turnFrame() then applies it, so the angles below do
    // not depend on the machine's speed.
    ManualClock clock(100);
    list.setClock(&clock);
    list.setRows(rows);
    EXPECT_EQ(list.chevronAngle("pkg:p1"), 90.0) << "an open package points down";
    EXPECT_FALSE(list.isTurning());

    // Closing: the rebuilt card's chevron starts where the old one pointed
    // and turns back to the right.
    list.cards()[0]->findChild<QToolButton *>("chevron")->click();
    EXPECT_FALSE(expanded.contains("pkg:p1"));
    EXPECT_TRUE(list.isTurning());
    EXPECT_EQ(list.chevronAngle("pkg:p1"), 90.0);
    clock.advance(LibraryCardList::turnSeconds / 2);
    list.turnFrame();
    // A missing angle becomes -1, which fails the first check below. The bounds leave the course
    // of the turn open instead of asking for exactly 45 degrees.
    const double halfway = list.chevronAngle("pkg:p1").value_or(-1);
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 90.0);
    // Opening again half-way turns on from the angle reached.
    list.toggleExpanded("pkg:p1");
    EXPECT_DOUBLE_EQ(list.chevronAngle("pkg:p1").value_or(-1), halfway);
    // One whole turn time after the reversal the angle must have arrived at 90, not just come near
    // it.
    clock.advance(LibraryCardList::turnSeconds);
    list.turnFrame();
    EXPECT_EQ(list.chevronAngle("pkg:p1"), 90.0);
    EXPECT_FALSE(list.isTurning());
    // The real frame timer ends a turn by itself.
    list.setClock(nullptr);
    // With no manual clock and no call to turnFrame(), the turn has to end while qWaitFor handles
    // events. The package was open, so it closes and the chevron stops at 0.
    list.toggleExpanded("pkg:p1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.isTurning(); }));
    EXPECT_EQ(list.chevronAngle("pkg:p1"), 0.0);

    // With reduced motion the chevron flips at once.
    Motion::setReduced(true);
    list.setClock(&clock);
    // The manual clock is back but is not advanced again, so reaching 90 shows that no time was
    // needed.
    list.toggleExpanded("pkg:p1");
    EXPECT_FALSE(list.isTurning());
    EXPECT_EQ(list.chevronAngle("pkg:p1"), 90.0);
    Motion::setReduced(reducedBefore);
}
