// Bank import and listing: parsing a 5,000-item bank document, importing it
// into a store that already holds banks, and listing 200 stored banks.
//
// Packages with a bank of about 60 MB stored: refusing a package (a reference
// that leads out of its folder through a link, a reference that is a pipe)
// and importing one whose banks are new or already stored. Each repetition is
// one import; "peakMiB" is how far it raised the process's resident
// high-water mark above what it held before.
//
// The banks' summaries after the user's folder was copied with "cp -a" and
// put back (new inodes and status times, the same modification times), with
// a bank of 100,000 texts and one of about 60 MB stored: the listing that the
// first start makes.
#include "content/BankDocument.h"
#include "content/BankStore.h"
#include "support/LargeBank.h"
#include "support/ProcessMemory.h"
#include "util/Dates.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace lark;

namespace {

QString passage(int i)
{
    // About 80 characters over two lines, different for every i.
    return QStringLiteral("第%1篇：春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n"
                          "白日依山尽，黄河入海流。欲穷千里目，更上一层楼。编号%1。")
        .arg(i);
}

QByteArray bankDocument(int items, bool sharedIds)
{
    QJsonArray array;
    for (int i = 0; i < items; ++i) {
        QJsonObject o{{"title", QStringLiteral("标题 %1").arg(i)},
                      {"text", passage(i)},
                      {"audio", QStringLiteral("https://example.org/a/%1.mp3").arg(i)}};
        if (sharedIds)
            o.insert("id", "A");
        array.append(o);
    }
    return QJsonDocument(QJsonObject{{"name", "大题库"}, {"items", array}}).toJson();
}

void BM_Parse5000(benchmark::State &state)
{
    const QByteArray doc = bankDocument(5000, state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(BankStore::parse(doc, QStringLiteral("x")));
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_Parse5000)->Arg(0)->Arg(1)->ArgName("sharedIds")->Unit(benchmark::kMillisecond);

void fillStore(const BankStore &store, int banks, int itemsPerBank)
{
    for (int b = 0; b < banks; ++b) {
        BankCollection c;
        c.id = QStringLiteral("bank-%1").arg(b);
        c.name = QStringLiteral("题库 %1").arg(b);
        c.importedAt = dates::nowUtc().addSecs(-b);
        for (int i = 0; i < itemsPerBank; ++i)
            c.items.append(BankItem(QString::number(i), QStringLiteral("标题"), passage(b * 1000 + i)));
        store.save(c);
    }
}

// Import of a 5,000-item file into a store of 200 banks (the duplicate check
// lists them all), then removal so every iteration imports afresh.
void BM_ImportFile5000(benchmark::State &state)
{
    QTemporaryDir tmp;
    const BankStore store(tmp.path() + QStringLiteral("/user"));
    fillStore(store, 200, 50);
    const QString path = tmp.path() + QStringLiteral("/big.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bankDocument(5000, false));
    f.close();
    for (auto _ : state) {
        const BankCollection c = store.importFile(path);
        state.PauseTiming();
        store.remove(c.id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportFile5000)->Unit(benchmark::kMillisecond);

void BM_List200(benchmark::State &state)
{
    QTemporaryDir tmp;
    const BankStore store(tmp.path() + QStringLiteral("/user"));
    fillStore(store, 200, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.list());
}
BENCHMARK(BM_List200)->Arg(50)->Arg(500)->ArgName("itemsPerBank")->Unit(benchmark::kMillisecond);

// The stored file of a bank of 100,000 texts decoded into the bank, through
// a JSON tree (Arg 0) and by the store's quick reader (Arg 1).
void BM_DecodeStoredBank100000(benchmark::State &state)
{
    BankCollection c;
    c.id = QStringLiteral("big");
    c.name = QStringLiteral("大题库");
    c.importedAt = dates::nowUtc();
    c.hasFixedID = true;
    for (int i = 0; i < 100'000; ++i) {
        std::optional<QString> audio;
        if (i % 3 == 0)
            audio = QStringLiteral("https://example.org/%1.mp3").arg(i);
        c.items.append(BankItem(QStringLiteral("i%1").arg(i), QStringLiteral("第 %1 篇").arg(i + 1),
                                QStringLiteral("这是第 %1 篇的正文，有几句话，读起来不难。").arg(i + 1), std::nullopt,
                                audio));
    }
    const QByteArray bytes = json::serialize(c.toJson());
    const bool quick = state.range(0) != 0;
    for (auto _ : state) {
        BankCollection decoded =
            quick ? lark::bankDocument::decodeStored(bytes) : BankCollection::fromJson(json::parseObject(bytes));
        benchmark::DoNotOptimize(decoded.items.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeStoredBank100000)->Arg(0)->Arg(1)->ArgName("quick")->Unit(benchmark::kMillisecond);

// A store holding one bank of about 60 MB, summarised, and a folder of
// package files beside it; made once for the whole run.
struct PackageScene {
    QTemporaryDir tmp;
    BankStore store{tmp.path() + QStringLiteral("/user")};
    QString folder = tmp.path() + QStringLiteral("/pkg");
    double bankMiB = 0;

    PackageScene()
    {
        // About 60 MB of JSON in 8,000 long texts.
        store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
        store.save(bench::largeBank(QStringLiteral("small"), QStringLiteral("小"), 3, 1));
        (void)store.summaries();
        bankMiB = double(QFileInfo(store.banksFolder() + QStringLiteral("/heavy.json")).size()) / 1048576.0;
        malloc_trim(0);
        QDir().mkpath(folder);
        write(QStringLiteral("outside.json"), R"(["外面的文件"])", tmp.path());
        ::symlink("../outside.json", QFile::encodeName(folder + QStringLiteral("/leak.json")).constData());
        ::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.json")).constData(), 0600);
        write(QStringLiteral("a.json"), bankDocument(50, false));
        // The small stored bank again, to be reused.
        QJsonArray items;
        for (const BankItem &item : bench::largeBank(QStringLiteral("x"), QStringLiteral("小"), 3, 1).items)
            items.append(QJsonObject{{"title", item.title}, {"text", item.text}});
        write(QStringLiteral("small.json"), QJsonDocument(QJsonObject{{"name", "小"}, {"items", items}}).toJson());
        write(QStringLiteral("leak.package.json"),
              R"({"name":"链接","children":[{"collection":"a.json"},{"collection":"leak.json"}]})");
        write(QStringLiteral("fifo.package.json"),
              R"({"name":"管道","children":[{"collection":"a.json"},{"collection":"fifo.json"}]})");
        write(QStringLiteral("new.package.json"), R"({"name":"新包","children":[{"collection":"a.json"}]})");
        write(QStringLiteral("reuse.package.json"),
              R"({"name":"旧题","children":[{"collection":"a.json"},{"collection":"small.json"}]})");
    }

    void write(const QString &name, const QByteArray &bytes, const QString &in = {}) const
    {
        QFile f((in.isEmpty() ? folder : in) + u'/' + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

PackageScene &packageScene()
{
    static PackageScene *scene = new PackageScene;
    return *scene;
}

// Argument: 0 a link out of the folder, 1 a pipe (both refused), 2 a new
// bank, 3 a new bank and the stored small one (both imported; the package
// and its new bank are removed again after the timed span).
void BM_PackageWithLargeBankStored(benchmark::State &state)
{
    PackageScene &scene = packageScene();
    static const char *const files[] = {"leak.package.json", "fifo.package.json", "new.package.json",
                                        "reuse.package.json"};
    const int kind = int(state.range(0));
    const QString path = scene.folder + u'/' + QString::fromLatin1(files[kind]);
    double peak = 0;
    for (auto _ : state) {
        const long before = bench::statusKb("VmRSS");
        bench::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        std::optional<PackageImport> imported;
        try {
            imported = scene.store.importPackage(path);
        } catch (const LarkError &) {
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, double(bench::statusKb("VmHWM") - before) / 1024.0);
        if ((kind >= 2) != imported.has_value()) {
            state.SkipWithError(kind >= 2 ? "the package was refused" : "the package was imported");
            return;
        }
        if (kind == 3 && imported->reused != QStringList{QStringLiteral("小")}) {
            state.SkipWithError("the stored bank was not reused");
            return;
        }
        if (imported) {
            // The package and the banks it brought; the stored ones stay.
            scene.store.deletePackage(imported->package.id, false);
            for (const QString &id : imported->package.collectionIDs())
                if (id != u"heavy" && id != u"small")
                    scene.store.remove(id);
        }
    }
    state.counters["peakMiB"] = peak;
    state.counters["bankMiB"] = scene.bankMiB;
}
BENCHMARK(BM_PackageWithLargeBankStored)
    ->DenseRange(0, 3)
    ->ArgName("kind")
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: 1 to restore the folder from a copy before each listing, 0 to
// list it as it is (the start as usual).
void BM_SummariesOfLargeBanks(benchmark::State &state)
{
    static QTemporaryDir *tmp = [] {
        auto *made = new QTemporaryDir;
        const BankStore store(made->path() + QStringLiteral("/user"));
        store.save(bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1));
        store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
        (void)store.summaries();
        malloc_trim(0);
        return made;
    }();
    const QString root = tmp->path() + QStringLiteral("/user");
    const BankStore store(root);
    const bool restored = state.range(0) != 0;
    double peak = 0;
    for (auto _ : state) {
        if (restored) {
            const QString copy = tmp->path() + QStringLiteral("/copy");
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root, copy}) != 0
                || !QDir(root).removeRecursively() || !QDir().rename(copy, root)) {
                state.SkipWithError("the folder could not be copied back");
                return;
            }
        }
        const long before = bench::statusKb("VmRSS");
        bench::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const QList<BankSummary> listed = store.summaries();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, double(bench::statusKb("VmHWM") - before) / 1024.0);
        if (listed.size() != 2) {
            state.SkipWithError("the banks were not listed");
            return;
        }
    }
    state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_SummariesOfLargeBanks)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("restored")
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
