// The scored passage of a long read-aloud text (3,000 characters): laying it
// out (cutting, measuring every cell, wrapping), one full paint, and a live
// update of one character while the learner reads, which must repaint only
// what changed.
#include "widgets/ScoredPassage.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

using namespace lark;

namespace {

const QString kPool = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后"
    "多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还"
    "因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结");

// A passage of n characters: Chinese characters with punctuation every so
// often and a paragraph break now and then, half of it read and scored.
QList<CharScore> makePassage(int n, bool live)
{
    std::mt19937 rng(n);
    std::uniform_int_distribution<int> pick(0, int(kPool.size()) - 1);
    std::uniform_real_distribution<double> score(30, 100);
    QList<CharScore> out;
    out.reserve(n);
    double t = 0;
    for (int k = 0; k < n; ++k) {
        if (k % 400 == 399) {
            out.append(CharScore("\n", 0, CharStatus::skipped));
            continue;
        }
        if (k % 13 == 12) {
            out.append(CharScore(k % 26 == 25 ? "。" : "，", 0, CharStatus::skipped));
            continue;
        }
        const bool read = !live || k < n / 2;
        out.append(read ? CharScore(QString(kPool[pick(rng)]), score(rng), CharStatus::ok, t, t + 0.2)
                        : CharScore(QString(kPool[pick(rng)]), 0, CharStatus::pending));
        t += 0.25;
    }
    return out;
}

void BM_ScoredPassageLayout(benchmark::State &state)
{
    const QList<CharScore> chars = makePassage(int(state.range(0)), false);
    for (auto _ : state) {
        ScoredPassage view;
        view.setFontSize(22);
        view.setLineSpacing(14);
        view.setChars(chars);
        view.resize(800, 2000);
        benchmark::DoNotOptimize(view.heightForWidth(800));
        benchmark::DoNotOptimize(view.characterRect(chars.size() - 1));
    }
}
BENCHMARK(BM_ScoredPassageLayout)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ScoredPassageFullPaint(benchmark::State &state)
{
    const QList<CharScore> chars = makePassage(int(state.range(0)), false);
    ScoredPassage view;
    view.setFontSize(22);
    view.setLineSpacing(14);
    view.setChars(chars);
    const int h = view.heightForWidth(800);
    view.resize(800, h);
    QImage image(800, h, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        view.paintPassage(p, QRect(0, 0, 800, h));
    }
    state.counters["height_px"] = h;
}
BENCHMARK(BM_ScoredPassageFullPaint)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The first paint of a newly shown passage: nothing drawn before.
void BM_ScoredPassageFirstPaint(benchmark::State &state)
{
    const QList<CharScore> chars = makePassage(int(state.range(0)), false);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<ScoredPassage>();
        view->setFontSize(22);
        view->setLineSpacing(14);
        view->setChars(chars);
        const int h = view->heightForWidth(800);
        view->resize(800, h);
        (void)view->characterRect(0);
        QImage image(800, h, QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        QPainter p(&image);
        view->paintPassage(p, QRect(0, 0, 800, h));
    }
}
BENCHMARK(BM_ScoredPassageFirstPaint)->Arg(3000)->Unit(benchmark::kMillisecond);

// One recogniser update while reading: the next character is scored and the
// reading position moves on. Reports how much of the passage is repainted.
void BM_ScoredPassageLiveUpdate(benchmark::State &state)
{
    QList<CharScore> chars = makePassage(int(state.range(0)), true);
    ScoredPassage view;
    view.setFontSize(22);
    view.setLineSpacing(14);
    view.setLive(true);
    view.setChars(chars);
    const int h = view.heightForWidth(800);
    view.resize(800, h);
    (void)view.characterRect(0);
    qsizetype next = chars.size() / 2;
    double dirtyArea = 0;
    long updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (next < chars.size() && chars[next].status != CharStatus::pending)
            ++next;
        if (next >= chars.size()) {
            // The whole passage is read: start over with a fresh take.
            chars = makePassage(int(state.range(0)), true);
            view.setChars(chars);
            next = chars.size() / 2;
            while (chars[next].status != CharStatus::pending)
                ++next;
        }
        chars[next] = CharScore(chars[next].character, 88, CharStatus::ok, 1.0, 1.2);
        state.ResumeTiming();
        view.setChars(chars);
        state.PauseTiming();
        const QRect r = view.lastUpdateRegion().boundingRect();
        dirtyArea += double(r.width()) * r.height();
        ++updates;
        state.ResumeTiming();
    }
    state.counters["repainted_share_pct"] = updates ? 100.0 * dirtyArea / updates / (800.0 * h) : 0;
}
BENCHMARK(BM_ScoredPassageLiveUpdate)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::applyApplicationFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
