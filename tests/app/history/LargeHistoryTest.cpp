// The history page and the calendar over ten thousand attempts on a machine
// whose global thread pool has one thread, as a one-processor machine has it:
// both pages load while the window keeps painting. Qt's raster painter hands
// pieces of large fills to that pool and waits for them, so a scan that held
// the pool's only thread would freeze the window, and a scan waiting for work
// queued behind itself on that pool would freeze it for good.
#include "app/records/HistoryFixture.h"
#include "history/DashboardView.h"
#include "history/HistoryView.h"
#include "support/SmallMachine.h"

#include <QLabel>
#include <QPixmap>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace lark;
using namespace lark::test;

namespace {

constexpr int kRecords = 10000;
constexpr int kPerDay = 8;

// Ends the program when the test has not finished in time: a window that
// stopped painting blocks the test's own thread, where no wait can time out.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fputs("LargeHistoryTest: the window stopped painting while the history loaded\n", stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class LargeHistoryTest : public HistoryFixture {
protected:
    OneThreadGlobalPool onePool;
    QDateTime now = at("2025-03-14T04:00:00Z");

    void SetUp() override
    {
        AppServices s = AppStateFixture::services();
        s.clock = [this] { return now; };
        app = std::make_unique<AppState>(s);
    }

    // Eight attempts a day on every day up to today, written directly: the
    // store's own writes sync each file, which would make this slow.
    void writeHistory()
    {
        const QDateTime first = now.addDays(-(kRecords / kPerDay - 1));
        for (int i = 0; i < kRecords; ++i) {
            const QDateTime date = first.addDays(i / kPerDay).addSecs((i % kPerDay) * 600);
            const ModuleKind module = moduleKind::allCases()[i % 3];
            const QString name = HistoryStore::timeString(date, zone) + QLatin1Char('_') + moduleKind::rawValue(module);
            RecordMeta meta(name, module, date);
            meta.totalScore = 60 + i % 40;
            meta.durationSeconds = 30;
            touch(store().dayDirectory(date) + QLatin1Char('/') + name + QStringLiteral("/meta.json"), meta.encode());
        }
    }
};

TEST_F(LargeHistoryTest, BothPagesLoadTenThousandRecordsWhileTheWindowPaints)
{
    writeHistory();
    const Watchdog watchdog(std::chrono::minutes(5));

    HistoryView history(*app, presenter);
    history.setTimeZone(zone);
    history.resize(1100, 800);
    DashboardView calendar(*app);
    calendar.setTimeZone(zone);
    calendar.resize(1000, 900);
    history.show();
    calendar.show();

    int frames = 0;
    const bool loaded = waitUntil(
        [&] {
            // Full-size frames of both pages, painted the way the screen's
            // backing store is.
            const QPixmap a = history.grab();
            const QPixmap b = calendar.grab();
            if (!a.isNull() && !b.isNull())
                ++frames;
            return history.scansApplied() >= 1 && calendar.loadsApplied() >= 1;
        },
        240000);
    ASSERT_TRUE(loaded) << "the pages did not finish loading";
    EXPECT_GE(frames, 1);

    EXPECT_EQ(history.entries().size(), kRecords);
    EXPECT_EQ(calendar.findChild<QLabel *>(QStringLiteral("streak"))->text(),
              QStringLiteral("连续 %1 天").arg(kRecords / kPerDay));
    EXPECT_EQ(calendar.findChild<QLabel *>(QStringLiteral("monthDays"))->text(), QStringLiteral("本月 14 天"));
}

} // namespace
