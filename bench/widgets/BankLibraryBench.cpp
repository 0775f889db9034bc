// The bank pages' costs on a large library: reading the banks' summaries and
// every package and building the card tree's rows (20 and 100 banks of 500
// texts), sorting
// 5,000 texts and 1,000 banks by every key, and the picker's statistics over
// 10,000 attempt records.
#include "content/BankStore.h"
#include "pickers/BankLibrary.h"
#include "pickers/BankSort.h"
#include "pickers/PracticeStats.h"
#include "storage/HistoryStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <random>

using namespace lark;

namespace {

// Each character here fits a single QChar, so picking one random index always yields a whole
// character.
const QString kPool = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后");

// Draws `length` characters from kPool, with a comma at every 17th place: 40 characters have
// commas at indexes 16 and 33, and a 6-character title has none. The generator is taken by
// reference, so each call continues its sequence and successive passages differ.
QString passage(std::mt19937 &rng, int length)
{
    std::uniform_int_distribution<int> pick(0, int(kPool.size()) - 1);
    QString text;
    for (int i = 0; i < length; ++i)
        text += (i % 17 == 16) ? QChar(u'，') : kPool.at(pick(rng));
    return text;
}

// Ids restart at i0 on every call, so they are unique within one bank only. Items 0, 3, 6 and so
// on get an audio link, and the rest keep an empty optional.
QList<BankItem> makeItems(int count, std::mt19937 &rng)
{
    QList<BankItem> items;
    std::uniform_int_distribution<int> length(40, 400);
    for (int i = 0; i < count; ++i) {
        std::optional<QString> audio;
        if (i % 3 == 0)
            audio = QStringLiteral("https://example.org/%1.mp3").arg(i);
        items.append(BankItem(QStringLiteral("i%1").arg(i), QStringLiteral("第%1篇 %2").arg(i).arg(passage(rng, 6)),
                              passage(rng, length(rng)), std::nullopt, audio));
    }
    return items;
}

BankCollection makeBank(int index, int items, std::mt19937 &rng)
{
    BankCollection bank;
    bank.id = QStringLiteral("bank-%1").arg(index);
    bank.name = QStringLiteral("题库%1").arg(index);
    // One hour per index gives every bank its own import time: bank 25 gets 2 January, 01:00.
    bank.importedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(index * 3600);
    bank.hasFixedID = true;
    bank.items = makeItems(items, rng);
    return bank;
}

// A library on disk in a temporary folder that goes away with the object, so it must outlive every
// store opened on its path. The generator is seeded with the bank count, so a given size starts
// from the same sequence each run.
struct Library {
    QTemporaryDir dir;
    Library(int banks, int items)
    {
        std::mt19937 rng(banks);
        BankStore store(dir.path());
        for (int i = 0; i < banks; ++i)
            store.save(makeBank(i, items, rng));
        // Two packages sharing some banks, so the tree has depth.
        for (int p = 0; p < 2; ++p) {
            BankPackage package;
            package.id = QStringLiteral("pkg-%1").arg(p);
            package.name = QStringLiteral("题库包%1").arg(p);
            package.importedAt = QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
            PackageNode folder;
            folder.id = QStringLiteral("folder-%1").arg(p);
            folder.name = QStringLiteral("单元");
            // The children must hold a list, even an empty one, before the loop appends through
            // `->`.
            folder.children = QList<PackageNode>{};
            // Package 0 takes banks 0 to 5 and package 1 takes banks 1 to 6, so banks 1 to 5 are
            // in both. The minimum keeps leaves from naming banks that were not saved when there
            // are fewer.
            for (int i = p; i < std::min(banks, 6 + p); ++i) {
                PackageNode leaf;
                // The package number is part of the node id, so bank 3 is n0-3 in one package and
                // n1-3 in the other.
                leaf.id = QStringLiteral("n%1-%2").arg(p).arg(i);
                leaf.collectionID = QStringLiteral("bank-%1").arg(i);
                folder.children->append(leaf);
            }
            package.nodes = {folder};
            store.savePackage(package);
        }
    }
};

// The store is opened and read inside the loop, so disk reads count in the time, while writing the
// library does not. Only package 0 and its folder are in the expanded set.
void BM_LibraryReadAndRows(benchmark::State &state)
{
    Library library(int(state.range(0)), 500);
    const BankSortSettings settings(library.dir.path() + QStringLiteral("/prefs.ini"));
    const QSet<QString> expanded{QStringLiteral("pkg:pkg-0"), QStringLiteral("folder-0")};
    for (auto _ : state) {
        const BankStore store(library.dir.path());
        BankLibrary lib;
        lib.collections = store.summaries();
        lib.packages = store.listPackages();
        const QList<LibraryRow> rows = lib.rows(settings.sortCollections(lib.standalone()));
        benchmark::DoNotOptimize(visibleRows(rows, expanded).size());
    }
}
BENCHMARK(BM_LibraryReadAndRows)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// The first argument picks the sort key, the second the direction. The items are const, so each
// iteration sorts from the same unsorted order.
void BM_ItemSort(benchmark::State &state)
{
    std::mt19937 rng(5000);
    const QList<BankItem> items = makeItems(5000, rng);
    const ItemSort key = itemSort::allCases().at(state.range(0));
    const bool ascending = state.range(1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(itemSort::sorted(key, items, ascending).size());
    state.SetLabel(itemSort::rawValue(key).toStdString() + (ascending ? " asc" : " desc"));
}
BENCHMARK(BM_ItemSort)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_CollectionSort(benchmark::State &state)
{
    std::mt19937 rng(1000);
    QList<BankCollection> banks;
    for (int i = 0; i < 1000; ++i)
        banks.append(makeBank(i, 3, rng));
    const CollectionSort key = collectionSort::allCases().at(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(collectionSort::sorted(key, banks, false).size());
    state.SetLabel(collectionSort::rawValue(key).toStdString());
}
// DenseRange includes both ends, so this runs keys 0, 1 and 2.
BENCHMARK(BM_CollectionSort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Records 2.5 hours apart from the start of 2023; 10,000 of them span about 1,042 days. Every
// third is a retell, the others read-aloud.
struct History {
    QTemporaryDir dir;
    History(int records)
    {
        const HistoryStore store(dir.path(), QTimeZone::utc());
        const QDateTime start(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < records; ++i) {
            RecordEntry entry =
                store.create(i % 3 == 0 ? ModuleKind::retell : ModuleKind::readAloud, start.addSecs(qint64(i) * 9000));
            // The two remainders repeat together every 1,000 records, so 10,000 records cover
            // 1,000 different texts, ten attempts each. Record 1234 points to item 234 of bank 34.
            entry.meta.source =
                NewsSource(QStringLiteral("标题"), QStringLiteral("bank:bank-%1/i%2").arg(i % 40).arg(i % 500),
                           QStringLiteral("正文"));
            entry.meta.totalScore = 50 + i % 50;
            store.save(entry.meta, entry.directory);
        }
    }
};

// Built on the first call and shared by both statistics benchmarks, which call it before their
// timed loops.
History &history()
{
    static History h(10000);
    return h;
}

void BM_PickerStatsScan(benchmark::State &state)
{
    const HistoryStore store(history().dir.path(), QTimeZone::utc());
    for (auto _ : state) {
        // The range runs from 1970 to some 50 years ahead, so no record falls outside it.
        const auto days =
            store.records(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime::currentDateTimeUtc().addDays(18300));
        benchmark::DoNotOptimize(practiceStats(days, ModuleKind::readAloud).size());
    }
}
BENCHMARK(BM_PickerStatsScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// The records are read once before timing, so only the statistics are measured here;
// BM_PickerStatsScan times both.
void BM_PickerStatsFold(benchmark::State &state)
{
    const HistoryStore store(history().dir.path(), QTimeZone::utc());
    const auto days =
        store.records(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime::currentDateTimeUtc().addDays(18300));
    for (auto _ : state)
        benchmark::DoNotOptimize(practiceStats(days, ModuleKind::readAloud).size());
}
BENCHMARK(BM_PickerStatsFold)->Unit(benchmark::kMillisecond);

} // namespace
