// Which text follows the one just practised, with large banks stored: a bank
// of 100,000 texts (the practised text lies in its middle) and, beside it, a
// bank file of about 60 MB. The iteration's time runs until the next text is
// known; "guiMs" is the longest the call itself held the GUI thread, and
// "stallMs" the longest the event loop went without turning meanwhile (a
// timer asks for a turn every millisecond).
#include "content/BankStore.h"
#include "sessions/ReadAloudSession.h"
#include "support/LargeBank.h"
#include "support/ui/WindowFixture.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

using namespace lark;

namespace {

struct Banks {
    test::WindowFixture fixture;
    std::shared_ptr<ReadAloudSession> session;
    std::optional<PassageCandidate> practised;
    std::optional<PassageCandidate> expected;

    Banks()
    {
        fixture.makeApp();
        const BankStore store(fixture.app->userURL());
        const BankCollection big = bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1);
        store.save(big);
        store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
        practised = PassageCandidate::fromBank(big, big.items[50'000]);
        expected = PassageCandidate::fromBank(big, big.items[50'001]);
        malloc_trim(0);
        session = ReadAloudSession::create(*fixture.app);
        session->select(*practised);
    }
};

Banks &banks()
{
    static Banks *b = new Banks;
    return *b;
}

void BM_NextBankText(benchmark::State &state)
{
    Banks &b = banks();
    double slowestGui = 0;
    double longestStall = 0;
    for (auto _ : state) {
        QElapsedTimer turns;
        qint64 lastTurn = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = turns.nsecsElapsed();
            longestStall = std::max(longestStall, (now - lastTurn) / 1e6);
            lastTurn = now;
        });
        QElapsedTimer gui;
        gui.start();
        QCoro::Task<void> lookup = b.session->refreshNextBankCandidate();
        slowestGui = std::max(slowestGui, gui.nsecsElapsed() / 1e6);
        turns.start();
        ticker.start();
        QCoro::waitFor(std::move(lookup));
        ticker.stop();
        if (b.session->nextBankCandidate() != b.expected) {
            state.SkipWithError("the next text was not found");
            return;
        }
    }
    state.counters["guiMs"] = slowestGui;
    state.counters["stallMs"] = longestStall;
}
BENCHMARK(BM_NextBankText)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
