// Read-aloud alignment: a fresh alignment of a whole take (the final scoring)
// and one live update of a take in progress (about ten a second while the
// learner reads), for passages of 100 to 3,000 characters.
#include "scoring/Pinyin.h"
#include "scoring/ReadAloudAligner.h"
#include "scoring/ReadAloudScorer.h"
#include "util/Chars.h"
#include "util/Text.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

using namespace lark;

namespace {

// Common characters with many shared syllables, and some punctuation, so
// that the passage looks like running Chinese text.
const QString kPool = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后"
    "多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还"
    "因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结");

QString makePassage(int chars)
{
    std::mt19937 rng(chars);
    std::uniform_int_distribution<int> pick(0, int(kPool.size()) - 1);
    QString s;
    for (int k = 1; k <= chars; ++k) {
        s += kPool[pick(rng)];
        if (k % 12 == 0)
            s += k % 48 == 0 ? QStringLiteral("。") : QStringLiteral("，");
    }
    return s;
}

// A reading of the first `share` of the passage with about one character in
// ten misread and one in thirty left out, timed at four characters a second.
QList<HypChar> makeReading(const QString &passage, double share)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, int(kPool.size()) - 1);
    std::uniform_int_distribution<int> op(0, 29);
    QList<HypChar> out;
    const qsizetype total = Chars::countCJK(passage);
    const auto limit = static_cast<qsizetype>(static_cast<double>(total) * share);
    qsizetype seen = 0;
    for (const QString &c : text::graphemes(passage)) {
        if (!Chars::isCJK(c))
            continue;
        if (seen++ >= limit)
            break;
        const int x = op(rng);
        if (x == 0)
            continue;
        const QString heard = x <= 3 ? QString(kPool[pick(rng)]) : c;
        out.append(HypChar{heard, static_cast<double>(out.size()) * 0.25});
    }
    return out;
}

void warm(const QString &passage)
{
    for (const QString &c : text::graphemes(passage))
        Pinyin::toneless(c);
    for (const QChar c : kPool)
        Pinyin::toneless(QString(c));
}

// One whole alignment from nothing, as the final scoring does it. Full
// reading with the closed end, half reading with the open end.
void BM_Align(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool half = state.range(1) == 1;
    const QString passage = makePassage(n);
    const QList<HypChar> hyp = makeReading(passage, half ? 0.5 : 1.0);
    warm(passage);
    size_t bytes = 0;
    for (auto _ : state) {
        ReadAloudAligner aligner(passage);
        benchmark::DoNotOptimize(aligner.align(hyp, half));
        bytes = aligner.tableBytes();
    }
    const double cells = double(n + 1) * double(hyp.size() + 1);
    state.counters["heard"] = double(hyp.size());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tableMB"] = double(bytes) / 1e6;
    state.counters["fullTableMB"] = cells * sizeof(double) / 1e6;
    state.SetLabel(half ? "half read, open end" : "fully read, closed end");
}
BENCHMARK(BM_Align)->ArgsProduct({{100, 500, 1000, 3000}, {0, 1}})->Unit(benchmark::kMillisecond);

// One live update over a whole take: the heard text grows by one character
// per update (mode 0), or grows by one while its last two characters are
// revised (mode 1), or repeats the previous update unchanged halfway through
// (mode 2). The
// time per iteration is the mean cost of one update.
void BM_LiveUpdate(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const QString passage = makePassage(n);
    const QList<HypChar> full = makeReading(passage, 1.0);
    warm(passage);
    auto aligner = std::make_unique<ReadAloudAligner>(passage);
    // An unchanged update is measured halfway through the take.
    qsizetype k = mode == 2 ? full.size() / 2 : 0;
    bool flip = false;
    for (auto _ : state) {
        if (k >= full.size()) {
            state.PauseTiming();
            aligner = std::make_unique<ReadAloudAligner>(passage);
            k = 0;
            state.ResumeTiming();
        }
        if (mode != 2)
            ++k;
        QList<HypChar> hyp = full.mid(0, std::max<qsizetype>(k, 1));
        if (mode == 1 && hyp.size() > 2) {
            flip = !flip;
            hyp[hyp.size() - 2].character = flip ? QStringLiteral("号") : QStringLiteral("好");
            hyp[hyp.size() - 1].character = flip ? QStringLiteral("是") : QStringLiteral("十");
        }
        benchmark::DoNotOptimize(aligner->align(hyp, true));
    }
    state.counters["tableMB"] = double(aligner->tableBytes()) / 1e6;
    state.SetLabel(mode == 0 ? "grows by one" : mode == 1 ? "grows by one, last two revised" : "unchanged");
}
BENCHMARK(BM_LiveUpdate)->ArgsProduct({{100, 500, 1000, 3000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
