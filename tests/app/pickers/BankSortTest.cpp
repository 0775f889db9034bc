/*
 * Sorts small in-memory lists of banks and texts and compares the names or titles that come out,
 * then checks how the chosen order is stored and offered in a menu. Descending order is expected
 * to be the exact mirror of ascending, ties included. The settings test lets two settings objects
 * and a raw QSettings work on one ini file, so a value written through one must be seen by the
 * others. The menu test feeds in a state, triggers entries by position and counts the signals.
 */
#include "pickers/BankSort.h"
#include "pickers/SortMenu.h"

#include "app/pickers/BankTestData.h"

#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// A template, because the same expected lists are checked against full banks and against their
// summaries.
template <class Bank>
QStringList names(const QList<Bank> &banks)
{
    QStringList out;
    for (const Bank &b : banks)
        out << b.name;
    return out;
}

QStringList titles(const QList<BankItem> &items)
{
    QStringList out;
    for (const BankItem &i : items)
        out << i.title;
    return out;
}

BankCollection named(const QString &name, int count, int day)
{
    // The name doubles as the id, so the four banks below have distinct ids.
    return makeBank(name, name, count, day);
}

} // namespace

TEST(BankSort, CollectionKeysBothDirectionsWithStableTies)
{
    // X and Y tie on date and count; Z is older and larger.
    const QList<BankCollection> banks = {named("题库10", 2, 5), named("题库2", 2, 5), named("abc", 7, 1),
                                         named("ABC", 1, 3)};
    struct Case {
        CollectionSort key;
        bool ascending;
        QStringList order;
    };
    // Ascending by date gives abc (day 1), ABC (day 3), then the two banks of day 5 in input
    // order. Descending puts 题库2 before 题库10, so ties turn round as well; a stable sort with only
    // its comparison flipped would keep 题库10 first.
    const QList<Case> cases = {
        {CollectionSort::imported, true, {"abc", "ABC", "题库10", "题库2"}},
        {CollectionSort::imported, false, {"题库2", "题库10", "ABC", "abc"}},
        {CollectionSort::count, true, {"ABC", "题库10", "题库2", "abc"}},
        {CollectionSort::count, false, {"abc", "题库2", "题库10", "ABC"}},
    };
    // The pages sort the banks' summaries, which must come out as the banks.
    const QList<BankSummary> summaries(banks.begin(), banks.end());
    for (const Case &c : cases) {
        EXPECT_EQ(names(collectionSort::sorted(c.key, banks, c.ascending)), c.order)
            << collectionSort::rawValue(c.key).toStdString() << c.ascending;
        EXPECT_EQ(names(collectionSort::sorted(c.key, summaries, c.ascending)), c.order)
            << collectionSort::rawValue(c.key).toStdString() << c.ascending;
    }
    // Covers the keys missing from the table above, such as name, by holding summaries to the
    // order of the banks.
    for (CollectionSort key : collectionSort::allCases())
        EXPECT_EQ(names(collectionSort::sorted(key, summaries, true)), names(collectionSort::sorted(key, banks, true)));

    // Names: numbers by value, case-only differences side by side.
    const QStringList byName = names(collectionSort::sorted(CollectionSort::name, banks, true));
    // Compared character by character, 题库10 would come first, since 1 sorts before 2.
    EXPECT_LT(byName.indexOf("题库2"), byName.indexOf("题库10"));
    // Only adjacency is required; either of the two may lead.
    EXPECT_EQ(qAbs(byName.indexOf("abc") - byName.indexOf("ABC")), 1);
    QStringList reversed = names(collectionSort::sorted(CollectionSort::name, banks, false));
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, byName);

    for (CollectionSort key : collectionSort::allCases())
        for (bool ascending : {true, false}) {
            EXPECT_TRUE(collectionSort::sorted(key, QList<BankSummary>{}, ascending).isEmpty());
            EXPECT_EQ(names(collectionSort::sorted(key, QList<BankSummary>{banks[0]}, ascending)),
                      QStringList{"题库10"});
        }
}

TEST(BankSort, ItemKeys)
{
    const QList<BankItem> items = {
        textItem("1", "A", "一二三"),
        textItem("2", "B", "一，二 三\n四", QStringLiteral("http://x/b.mp3")),
        textItem("3", "C", "甲乙丙"),
        textItem("4", "D", "👍🏽", QStringLiteral("")),
    };
    // A and C have no audio value and B and D have one. Within each pair the input order stays.
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::audio, items, true)), (QStringList{"A", "C", "B", "D"}));
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::audio, items, false)), (QStringList{"D", "B", "C", "A"}));
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::original, items, true)), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::original, items, false)), (QStringList{"D", "C", "B", "A"}));
    // The emoji with a skin tone is one character; punctuation, the space and
    // the line break count.
    EXPECT_EQ(characterCount(items[3].text), 1);
    // Four ideographs, the comma, the space and the line break make 7.
    EXPECT_EQ(characterCount(items[1].text), 7);
    // The lengths are 3, 7, 3 and 1, so A and C tie and keep their input order; descending mirrors
    // that to C before A.
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::length, items, true)), (QStringList{"D", "A", "C", "B"}));
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::length, items, false)), (QStringList{"B", "C", "A", "D"}));
    EXPECT_EQ(titles(itemSort::sorted(ItemSort::title, items, false)), (QStringList{"D", "C", "B", "A"}));
}

TEST(BankSort, RawValuesAreExact)
{
    // Raw values match by exact case, and an unknown one gives nullopt instead of a fallback key.
    EXPECT_EQ(collectionSort::fromRawValue("name"), CollectionSort::name);
    EXPECT_EQ(collectionSort::fromRawValue("Name"), std::nullopt);
    EXPECT_EQ(collectionSort::fromRawValue(""), std::nullopt);
    EXPECT_EQ(itemSort::fromRawValue("audio"), ItemSort::audio);
    EXPECT_EQ(itemSort::fromRawValue("AUDIO"), std::nullopt);
}

class BankSortSettingsTest : public AppStateFixture {};

TEST_F(BankSortSettingsTest, DefaultsUnknownValuesAndSharing)
{
    BankSortSettings page(settingsFile());
    // This test has stored nothing yet, so these are the defaults: latest import first, texts in
    // their own order.
    EXPECT_EQ(page.collectionSort(), CollectionSort::imported);
    EXPECT_FALSE(page.collectionAscending());
    EXPECT_EQ(page.itemSort(), ItemSort::original);
    EXPECT_TRUE(page.itemAscending());

    {
        // The inner block ends this object's life before the page reads again, so its writes are
        // not left pending.
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(BankSortSettings::collectionSortKey, "Name");
        raw.setValue(BankSortSettings::itemSortKey, "");
    }
    EXPECT_EQ(page.collectionSort(), CollectionSort::imported);
    EXPECT_EQ(page.itemSort(), ItemSort::original);
    // Falling back to the default only affects what the getter returns; the unknown value stays in
    // the file.
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(BankSortSettings::collectionSortKey), "Name");

    // A choice made through one page's settings holds for the other's.
    BankSortSettings picker(settingsFile());
    // Both objects exist before this change, so a getter that kept a copy from construction would
    // fail here.
    page.setCollectionSort(CollectionSort::count);
    page.setItemAscending(false);
    EXPECT_EQ(picker.collectionSort(), CollectionSort::count);
    EXPECT_FALSE(picker.itemAscending());
    picker.setItemSort(ItemSort::length);
    EXPECT_EQ(page.itemSort(), ItemSort::length);
}

TEST(SortMenu, LabelChecksAndPicks)
{
    SortMenu menu;
    QList<SortMenu::Key> keys;
    for (ItemSort key : itemSort::allCases())
        keys.append({itemSort::rawValue(key), itemSort::title(key)});
    menu.setState(keys, "original", true);
    EXPECT_EQ(menu.text(), "原顺序 ↑");
    EXPECT_EQ(menu.toolTip(), "排序");
    QStringList texts;
    for (QAction *a : menu.entries()->actions())
        texts << a->text();
    // The empty text at index 4 is the separator, which puts the directions at 5 and 6. The check
    // mark is part of the entry's text.
    EXPECT_EQ(texts, (QStringList{"原顺序  ✓", "标题", "字数", "有示范音频", "", "升序  ✓", "降序"}));

    QSignalSpy picked(&menu, &SortMenu::picked);
    QSignalSpy direction(&menu, &SortMenu::directionPicked);
    menu.entries()->actions()[0]->trigger(); // the key in force, picked again
    menu.entries()->actions()[2]->trigger();
    menu.entries()->actions()[6]->trigger();
    // Two signals, because picking the key already in force is reported too.
    ASSERT_EQ(picked.size(), 2);
    // Index 2 is 字数, and the signal carries its raw value, not its title.
    EXPECT_EQ(picked[1][0].toString(), "length");
    ASSERT_EQ(direction.size(), 1);
    EXPECT_FALSE(direction[0][0].toBool());

    menu.setState(keys, "title", false);
    EXPECT_EQ(menu.text(), "标题 ↓");
}
