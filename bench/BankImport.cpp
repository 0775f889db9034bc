// Bank import and listing: parsing a 5,000-item bank document, importing it
// into a store that already holds banks, and listing 200 stored banks.
#include "content/BankStore.h"
#include "util/Dates.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
