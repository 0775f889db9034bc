// The take state the spoken-practice and retell sessions share, and the one
// way they write a report: a reply handed over from a thread of its own
// reaches the draft on the GUI thread, in order, losing only fragments that a
// later one carries; the draft follows only the attempt on screen and a
// session that is still owned; however the reply ends, the report stops
// being written and a failure reaches the caller.
#include "sessions/SpokenTakeReport.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace lark;
using lark::test::kWaitLimitMs;
using lark::test::runTask;
using lark::test::waitUntil;

namespace {

// An owner naming its fields as every spoken session does, numbered apart
// from the first values so that a field taken for another shows.
class SpokenOwner : public Observable {
public:
    enum class Field {
        LiveText = 101,
        Transcript,
        Level,
        StartedAt,
        Entry,
        Metrics,
        IsReporting,
        ReportDraft,
        Report,
        Message
    };
};

const SpokenTakeReport::Fields kSpokenFields = SpokenTakeReport::fieldsOf<SpokenOwner>();

RecordEntry spokenAttempt(const QString &id)
{
    const RecordMeta meta(id, ModuleKind::diary,
                          QDateTime::fromString(QStringLiteral("2026-03-14T02:00:00Z"), Qt::ISODate));
    return RecordEntry(meta, QStringLiteral("/attempts/") + id);
}

// What the GUI thread has shown of the draft, for the thread that reads the
// reply.
struct SpokenShownDraft {
    std::mutex mutex;
    QString text;
    std::atomic<int> deliveries = 0;
};

// A reply read off the GUI thread: a burst of fragments far faster than the
// GUI takes them, then the rest of the reply one fragment at a time, each
// sent after the GUI has shown something, until the GUI shows all of it. A
// fragment that comes while a delivery is on its way is carried only by the
// next one, so the tail may take a few rounds.
QCoro::Task<QString> spokenReplyFromWorker(PartialHandler onPartial, std::shared_ptr<SpokenShownDraft> shown)
{
    QFuture<QString> reading = QtConcurrent::run([onPartial, shown] {
        QString text;
        for (int i = 0; i < 2000; ++i) {
            text += QStringLiteral("字");
            onPartial(text);
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitLimitMs) {
            text += QStringLiteral("完");
            const int before = shown->deliveries.load();
            onPartial(text);
            while (shown->deliveries.load() == before && waited.elapsed() < kWaitLimitMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard lock(shown->mutex);
            if (shown->text == text)
                break;
        }
        return text;
    });
    QString reply = co_await std::move(reading);
    co_return reply;
}

// A reply that ends when the test opens its gate (a running timer the test
// restarts with no interval), with a text or a failure. The timer is awaited
// as QCoro's own awaitable: awaiting QTimer::timeout as a signal binds its
// private-signal argument to null.
QCoro::Task<QString> spokenReplyAtGate(QTimer *gate, bool fails)
{
    co_await gate;
    if (fails)
        throw std::runtime_error("网络连接已中断。");
    co_return QStringLiteral("一二三");
}

} // namespace

TEST(SpokenTakeReport, AReplyFromAnotherThreadReachesTheDraftOnTheGuiThreadInOrder)
{
    SpokenOwner session;
    SpokenTakeReport report(session, kSpokenFields);
    report.setEntry(spokenAttempt(QStringLiteral("a")));
    report.setReportDraft(QStringLiteral("上一份报告的草稿"));
    report.setMessage(QStringLiteral("上一次的消息"));
    const auto owner = std::make_shared<int>(0);

    QStringList drafts;
    QList<bool> reporting;
    bool offGuiThread = false;
    auto shown = std::make_shared<SpokenShownDraft>();
    observe(&session, &session, [&](SpokenOwner::Field field) {
        offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        if (field == SpokenOwner::Field::ReportDraft) {
            drafts << report.reportDraft();
            {
                const std::lock_guard lock(shown->mutex);
                shown->text = report.reportDraft();
            }
            ++shown->deliveries;
        } else if (field == SpokenOwner::Field::IsReporting) {
            reporting << report.isReporting();
        }
    });

    const QString reply = runTask(report.write<QString>(
        [shown](PartialHandler onPartial) { return spokenReplyFromWorker(std::move(onPartial), shown); }, owner));
    ASSERT_TRUE(reply.startsWith(QString(2000, QChar(u'字')) + QStringLiteral("完")));
    // The reader stops once the GUI has shown the whole reply.
    EXPECT_EQ(report.reportDraft(), reply);

    EXPECT_FALSE(offGuiThread);
    EXPECT_EQ(reporting, (QList<bool>{true, false}));
    EXPECT_FALSE(report.isReporting());
    EXPECT_EQ(report.message(), std::nullopt);
    // The old draft is cleared first; every later draft grows the one
    // before, and the last is the whole reply.
    ASSERT_GE(drafts.size(), 3);
    EXPECT_EQ(drafts.first(), QString());
    for (qsizetype i = 2; i < drafts.size(); ++i) {
        EXPECT_GT(drafts[i].size(), drafts[i - 1].size());
        EXPECT_TRUE(drafts[i].startsWith(drafts[i - 1]));
    }
    EXPECT_EQ(drafts.last(), reply);
}

TEST(SpokenTakeReport, TheDraftFollowsOnlyItsAttemptAndALiveSessionAndEveryEndingStopsTheReport)
{
    const struct {
        const char *name;
        bool anotherAttempt;
        bool letGo;
        bool fails;
    } cases[] = {
        {"the reply ends as it should", false, false, false},
        {"the reply fails", false, false, true},
        {"another attempt is shown meanwhile", true, false, false},
        {"the session is let go meanwhile", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpokenOwner session;
        SpokenTakeReport report(session, kSpokenFields);
        report.setEntry(spokenAttempt(QStringLiteral("a")));
        auto owner = std::make_shared<int>(0);
        QTimer gate;
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
        PartialHandler handOver;
        const bool fails = c.fails;
        QCoro::Task<QString> writing = report.write<QString>(
            [&handOver, &gate, fails](PartialHandler onPartial) {
                handOver = std::move(onPartial);
                return spokenReplyAtGate(&gate, fails);
            },
            owner);
        ASSERT_TRUE(handOver);
        EXPECT_TRUE(report.isReporting());

        handOver(QStringLiteral("一"));
        ASSERT_TRUE(waitUntil([&] { return report.reportDraft() == QStringLiteral("一"); }));
        if (c.anotherAttempt)
            report.setEntry(spokenAttempt(QStringLiteral("b")));
        if (c.letGo)
            owner.reset();
        handOver(QStringLiteral("一二"));
        // Queued behind that delivery: once it has run, so has the delivery.
        bool passed = false;
        QMetaObject::invokeMethod(
            &session, [&passed] { passed = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return passed; }));
        const bool follows = !c.anotherAttempt && !c.letGo;
        EXPECT_EQ(report.reportDraft(), follows ? QStringLiteral("一二") : QStringLiteral("一"));

        gate.start(0);
        if (c.fails) {
            EXPECT_THROW(runTask(std::move(writing)), std::runtime_error);
        } else {
            EXPECT_EQ(runTask(std::move(writing)), QStringLiteral("一二三"));
        }
        EXPECT_FALSE(report.isReporting());
    }
}
