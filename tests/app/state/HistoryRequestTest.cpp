// A page's ask for the shared history read: the records come once per ask,
// always from the event loop (also when another page read them first), a
// fresh ask reads them again, and a page that is gone gets nothing.
#include "state/HistoryRequest.h"
#include "AppStateFixture.h"
#include "state/HistoryCache.h"
#include "storage/HistoryStore.h"
#include "support/EventWait.h"

#include <QMetaObject>

using namespace lark;
using namespace lark::test;

namespace {

// A page owning its request, as the views do.
class AskingPage : public QObject {
public:
    AskingPage(AppState &app, QList<QStringList> &deliveries)
        : request(app, this, [&deliveries](const QList<RecordEntry> &entries) {
              QStringList ids;
              for (const RecordEntry &e : entries)
                  ids << e.meta.id;
              deliveries.append(ids);
          })
    {}
    HistoryRequest request;
};

class HistoryRequestTest : public AppStateFixture {
protected:
    void SetUp() override { app = makeState(); }

    QString addRecord(const char *iso) const
    {
        const HistoryStore store(app->userURL());
        return store.create(ModuleKind::readAloud, QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate))
            .meta.id;
    }

    // Runs the event loop until everything posted before now has run.
    static void flushPosted(QObject *context)
    {
        bool flushed = false;
        QMetaObject::invokeMethod(
            context, [&flushed] { flushed = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return flushed; }));
    }

    std::unique_ptr<AppState> app;
};

} // namespace

TEST_F(HistoryRequestTest, RecordsComeOncePerAskAndAlwaysFromTheEventLoop)
{
    const QString first = addRecord("2025-03-09T02:00:00Z");
    QList<QStringList> got;
    AskingPage page(*app, got);

    // Asked twice before the read lands: handed over once.
    page.request.ask();
    page.request.ask();
    EXPECT_TRUE(page.request.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_FALSE(page.request.isWaiting());
    EXPECT_EQ(got.at(0), QStringList{first});

    // At hand now: still not handed over inside ask(), and without a new read.
    const int reads = HistoryCache::of(*app).readsStarted();
    page.request.ask();
    EXPECT_EQ(got.size(), 1);
    EXPECT_TRUE(page.request.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got.at(1), QStringList{first});
    EXPECT_EQ(HistoryCache::of(*app).readsStarted(), reads);

    // Another page's read lands while this one waits for nothing: not taken.
    AskingPage other(*app, got);
    addRecord("2025-03-10T02:00:00Z");
    other.request.ask(true);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    flushPosted(&page);
    EXPECT_EQ(got.size(), 3);
}

TEST_F(HistoryRequestTest, AFreshAskReadsRecordsTheRevisionDoesNotKnow)
{
    const QString first = addRecord("2025-03-09T02:00:00Z");
    QList<QStringList> got;
    AskingPage page(*app, got);
    page.request.ask();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));

    // A record written behind the program's back (no revision moves).
    const QString second = addRecord("2025-03-10T02:00:00Z");
    page.request.ask();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got.at(1), QStringList{first});
    page.request.ask(true);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got.at(2), (QStringList{second, first}));
}

TEST_F(HistoryRequestTest, APageGoneBeforeTheRecordsComeGetsNothing)
{
    addRecord("2025-03-09T02:00:00Z");
    QList<QStringList> got;
    {
        AskingPage reader(*app, got);
        reader.request.ask();
        ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    }
    // One page waits on a read under way, another on records at hand; both
    // are gone before either arrives.
    auto *atHand = new AskingPage(*app, got);
    atHand->request.ask();
    auto *reading = new AskingPage(*app, got);
    reading->request.ask(true);
    delete reading;
    delete atHand;
    QObject anchor;
    ASSERT_TRUE(waitUntil([&] { return !HistoryCache::of(*app).isLoading(); }));
    flushPosted(&anchor);
    EXPECT_EQ(got.size(), 1);
}
