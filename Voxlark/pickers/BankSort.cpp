/*
 * Sorts lists of banks and texts by a chosen key and keeps the chosen keys and directions in a
 * QSettings store. The keyed orders work on positions: text keys and lengths are worked out once
 * per element, the positions are stable-sorted ascending, and the list is rebuilt from them, then
 * reversed whole for descending. Text order asks a loose collator first and a strict one only on a
 * tie. The settings class holds just a path, opens the store anew on each call, and passes the
 * stored key and direction to the same sorting functions.
 */
#include "pickers/BankSort.h"

#include "state/AppState.h"
#include "util/Text.h"

#include <QCollator>
#include <QSettings>
#include <algorithm>
#include <numeric>

namespace lark {

namespace {

// Case- and width-blind with numbers by value, and the same with case and
// width counting, for breaking ties between texts that differ only there.
// The C locale's collator compares code points and ignores numeric mode, so
// a process without a locale sorts as a Chinese desktop does.
QLocale collationLocale()
{
    // A default-constructed QLocale is the process default, so a QLocale::setDefault call changes
    // the sort order as well.
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : locale;
}

struct Collators {
    QCollator loose;
    QCollator strict;
    Collators() : loose(collationLocale()), strict(collationLocale())
    {
        // Numeric mode puts "Unit 2" before "Unit 10"; a plain character comparison would put
        // "Unit 10" first.
        loose.setNumericMode(true);
        loose.setCaseSensitivity(Qt::CaseInsensitive);
        strict.setNumericMode(true);
        strict.setCaseSensitivity(Qt::CaseSensitive);
    }
};

// Keys worked out once per element, so the comparator does no collation or
// grapheme breaking of its own.
struct TextKey {
    // Sort keys compare meaningfully only with keys from the same collator, so loose is held
    // against loose and strict against strict.
    QCollatorSortKey loose;
    QCollatorSortKey strict;
    int compare(const TextKey &other) const
    {
        // "abc" and "ABC" tie in the loose order, so the strict one decides; 0 means that both
        // orders find the texts equal.
        int c = loose.compare(other.loose);
        return c != 0 ? c : strict.compare(other.strict);
    }
};

// less receives two positions in input, not two elements, so callers can look up keys held in a
// parallel list. With keys 3, 1, 3 for a, b, c the positions 0, 1, 2 become 1, 0, 2, giving b, a,
// c; descending gives c, a, b.
template <class T, class Less>
QList<T> orderedBy(const QList<T> &input, bool ascending, Less less)
{
    QList<qsizetype> order(input.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    QList<T> out;
    out.reserve(input.size());
    for (qsizetype i : order)
        out.append(input.at(i));
    if (!ascending)
        std::reverse(out.begin(), out.end());
    return out;
}

// keys[i] belongs to input[i], which lets the positions sorted by orderedBy index the keys
// directly. The comparator borrows the local keys by reference; that holds because orderedBy
// finishes before this function returns.
template <class T, class Text>
QList<T> orderedByText(const QList<T> &input, bool ascending, Text text)
{
    Collators collators;
    std::vector<TextKey> keys;
    keys.reserve(size_t(input.size()));
    for (const T &element : input) {
        const QString &s = text(element);
        keys.push_back({collators.loose.sortKey(s), collators.strict.sortKey(s)});
    }
    return orderedBy(input, ascending,
                     [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
}

} // namespace

// Builds both collators for each call, which suits a single comparison. For a whole list,
// orderedByText builds them once and reuses the keys.
int localizedStandardCompare(const QString &a, const QString &b)
{
    Collators collators;
    int c = collators.loose.compare(a, b);
    return c != 0 ? c : collators.strict.compare(a, b);
}

int characterCount(const QString &text)
{
    return int(text::graphemeCount(text));
}

namespace collectionSort {

// fromRawValue searches this list, so a key left out of it could be stored but would not be
// recognised when read back.
const QList<CollectionSort> &allCases()
{
    static const QList<CollectionSort> all{CollectionSort::imported, CollectionSort::name, CollectionSort::count};
    return all;
}

// These texts are what the settings store holds. Changing one makes choices already saved under it
// unknown, and they then read as the default key.
QString rawValue(CollectionSort key)
{
    switch (key) {
    case CollectionSort::imported: return QStringLiteral("imported");
    case CollectionSort::name: return QStringLiteral("name");
    case CollectionSort::count: return QStringLiteral("count");
    }
    return {};
}

// Display text only, kept apart from rawValue so that its wording can change without touching
// stored choices.
QString title(CollectionSort key)
{
    switch (key) {
    case CollectionSort::imported: return QStringLiteral("导入时间");
    case CollectionSort::name: return QStringLiteral("名称");
    case CollectionSort::count: return QStringLiteral("条数");
    }
    return {};
}

std::optional<CollectionSort> fromRawValue(const QString &raw)
{
    for (CollectionSort key : allCases())
        if (rawValue(key) == raw)
            return key;
    return std::nullopt;
}

namespace {

// The two overloads let one template sort both bank types: a full bank counts its loaded texts, a
// summary carries the number.
qsizetype textCount(const BankCollection &bank)
{
    return bank.items.size();
}
qsizetype textCount(const BankSummary &bank)
{
    return bank.count;
}

template <class Bank>
QList<Bank> sortedBanks(CollectionSort key, const QList<Bank> &banks, bool ascending)
{
    switch (key) {
    // Ascending means the oldest import first.
    case CollectionSort::imported:
        return orderedBy(banks, ascending,
                         [&](qsizetype a, qsizetype b) { return banks.at(a).importedAt < banks.at(b).importedAt; });
    case CollectionSort::name:
        return orderedByText(banks, ascending, [](const Bank &c) -> const QString & { return c.name; });
    case CollectionSort::count:
        return orderedBy(banks, ascending,
                         [&](qsizetype a, qsizetype b) { return textCount(banks.at(a)) < textCount(banks.at(b)); });
    }
    // Reached only by a value outside the enum; the list then comes back in its input order.
    return banks;
}

} // namespace

QList<BankCollection> sorted(CollectionSort key, const QList<BankCollection> &banks, bool ascending)
{
    return sortedBanks(key, banks, ascending);
}

QList<BankSummary> sorted(CollectionSort key, const QList<BankSummary> &banks, bool ascending)
{
    return sortedBanks(key, banks, ascending);
}

} // namespace collectionSort

namespace itemSort {

const QList<ItemSort> &allCases()
{
    static const QList<ItemSort> all{ItemSort::original, ItemSort::title, ItemSort::length, ItemSort::audio};
    return all;
}

QString rawValue(ItemSort key)
{
    switch (key) {
    case ItemSort::original: return QStringLiteral("original");
    case ItemSort::title: return QStringLiteral("title");
    case ItemSort::length: return QStringLiteral("length");
    case ItemSort::audio: return QStringLiteral("audio");
    }
    return {};
}

QString title(ItemSort key)
{
    switch (key) {
    case ItemSort::original: return QStringLiteral("原顺序");
    case ItemSort::title: return QStringLiteral("标题");
    case ItemSort::length: return QStringLiteral("字数");
    case ItemSort::audio: return QStringLiteral("有示范音频");
    }
    return {};
}

std::optional<ItemSort> fromRawValue(const QString &raw)
{
    for (ItemSort key : allCases())
        if (rawValue(key) == raw)
            return key;
    return std::nullopt;
}

QList<BankItem> sorted(ItemSort key, const QList<BankItem> &items, bool ascending)
{
    switch (key) {
    // The input order is itself the ascending order, so no comparison is needed and descending is
    // a plain reversal.
    case ItemSort::original: {
        QList<BankItem> out = items;
        if (!ascending)
            std::reverse(out.begin(), out.end());
        return out;
    }
    case ItemSort::title:
        return orderedByText(items, ascending, [](const BankItem &i) -> const QString & { return i.title; });
    // Lengths are counted beforehand because the comparator runs many times per text, and each
    // count walks the whole text.
    case ItemSort::length: {
        std::vector<int> lengths;
        lengths.reserve(size_t(items.size()));
        for (const BankItem &item : items)
            lengths.push_back(characterCount(item.text));
        return orderedBy(items, ascending,
                         [&](qsizetype a, qsizetype b) { return lengths[size_t(a)] < lengths[size_t(b)]; });
    }
    // A text without audio counts as less than one with it, so ascending lists those without audio
    // first. For A and C without, B and D with, ascending gives A, C, B, D and descending gives D,
    // B, C, A.
    case ItemSort::audio:
        // The stable sort keeps bank order inside each group, which is the
        // position tie-break.
        return orderedBy(items, ascending, [&](qsizetype a, qsizetype b) {
            return !items.at(a).audio.has_value() && items.at(b).audio.has_value();
        });
    }
    return items;
}

} // namespace itemSort

// Takes a copy of the path, so the object keeps no tie to the AppState afterwards.
BankSortSettings::BankSortSettings(const AppState &app) : m_path(app.services().settingsPath) {}

BankSortSettings::BankSortSettings(QString settingsPath) : m_path(std::move(settingsPath)) {}

// An empty path selects QSettings' default store, which is found by the application's organisation
// and name; any other path is opened as an INI file. The caller's temporary object is destroyed at
// the end of its statement, and QSettings writes pending changes at that point.
std::unique_ptr<QSettings> BankSortSettings::settings() const
{
    return m_path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

CollectionSort BankSortSettings::collectionSort() const
{
    return collectionSort::fromRawValue(settings()->value(collectionSortKey).toString())
        .value_or(CollectionSort::imported);
}

void BankSortSettings::setCollectionSort(CollectionSort key)
{
    settings()->setValue(collectionSortKey, collectionSort::rawValue(key));
}

// The default of false, together with the default key imported, shows the newest import first.
bool BankSortSettings::collectionAscending() const
{
    return settings()->value(collectionAscendingKey, false).toBool();
}

void BankSortSettings::setCollectionAscending(bool ascending)
{
    settings()->setValue(collectionAscendingKey, ascending);
}

ItemSort BankSortSettings::itemSort() const
{
    return itemSort::fromRawValue(settings()->value(itemSortKey).toString()).value_or(ItemSort::original);
}

void BankSortSettings::setItemSort(ItemSort key)
{
    settings()->setValue(itemSortKey, itemSort::rawValue(key));
}

// The default of true, together with the default key original, shows the texts in the bank's own
// order.
bool BankSortSettings::itemAscending() const
{
    return settings()->value(itemAscendingKey, true).toBool();
}

void BankSortSettings::setItemAscending(bool ascending)
{
    settings()->setValue(itemAscendingKey, ascending);
}

// One direction flag serves all the bank keys: changing the key from import time to name while
// descending leaves the names descending too.
QList<BankSummary> BankSortSettings::sortCollections(const QList<BankSummary> &banks) const
{
    return collectionSort::sorted(collectionSort(), banks, collectionAscending());
}

QList<BankItem> BankSortSettings::sortItems(const QList<BankItem> &items) const
{
    return itemSort::sorted(itemSort(), items, itemAscending());
}

} // namespace lark
