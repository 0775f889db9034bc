// The shared read of the current user's history: nothing is read until a page
// asks, pages asking together share one read, the records are kept until the
// history revision or the user moves, and a read asked for on purpose while
// another runs replaces it.
#include "state/HistoryCache.h"
#include "AppStateFixture.h"
#include "storage/HistoryStore.h"
#include "support/EventWait.h"

#include <QSignalSpy>

using namespace lark;
using namespace lark::test;

namespace {

class HistoryCacheTest : public AppStateFixture {
protected:
    void SetUp() override { app = makeState(); }

    RecordEntry add(const char *iso) const
    {
        const HistoryStore store(app->userURL());
        return store.create(ModuleKind::readAloud, QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
    }

    static QStringList ids(const QList<RecordEntry> &entries)
    {
        QStringList out;
        for (const RecordEntry &e : entries)
            out << e.meta.id;
        return out;
    }

    std::unique_ptr<AppState> app;
};

} // namespace

TEST_F(HistoryCacheTest, PagesAskingTogetherShareOneReadKeptUntilTheRevisionMoves)
{
    const RecordEntry older = add("2025-03-09T02:00:00Z");
    const RecordEntry newer = add("2025-03-10T02:00:00Z");
    HistoryCache &index = HistoryCache::of(*app);
    EXPECT_EQ(&HistoryCache::of(*app), &index);
    EXPECT_EQ(index.readsStarted(), 0); // nothing is read before a page asks

    QSignalSpy loaded(&index, &HistoryCache::loaded);
    EXPECT_FALSE(index.request());
    EXPECT_FALSE(index.request());
    EXPECT_TRUE(index.isLoading());
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    EXPECT_EQ(index.readsStarted(), 1);
    EXPECT_EQ(ids(index.entries()), (QStringList{newer.meta.id, older.meta.id}));

    // At hand from now on, until the records change.
    EXPECT_TRUE(index.request());
    EXPECT_EQ(index.readsStarted(), 1);
    const RecordEntry third = add("2025-03-11T02:00:00Z");
    app->bumpHistoryRevision();
    EXPECT_FALSE(index.isCurrent());
    EXPECT_FALSE(index.request());
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 2; }));
    EXPECT_EQ(index.readsStarted(), 2);
    EXPECT_EQ(ids(index.entries()).first(), third.meta.id);
    EXPECT_TRUE(index.request());
}

TEST_F(HistoryCacheTest, ARevisionMovingMidReadOrARefreshGivesTheNewerRecordsOnly)
{
    add("2025-03-09T02:00:00Z");
    HistoryCache &index = HistoryCache::of(*app);
    QSignalSpy loaded(&index, &HistoryCache::loaded);
    EXPECT_FALSE(index.request());
    // The records change while the first read may still run: those waiting
    // get a read of the changed records, announced once.
    add("2025-03-10T02:00:00Z");
    app->bumpHistoryRevision();
    EXPECT_FALSE(index.request());
    ASSERT_TRUE(waitUntil([&] { return !index.isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(index.entries().size(), 2);

    // A refresh reads again even at the same revision (a record written
    // without one is seen).
    add("2025-03-11T02:00:00Z");
    index.refresh();
    index.refresh();
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(index.isLoading());
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(index.entries().size(), 3);
}

TEST_F(HistoryCacheTest, TheWholeHistoryHoldsNoRecordOfACopiedDayFolder)
{
    const RecordEntry first = add("2026-12-08T02:00:00Z");
    const RecordEntry second = add("2026-12-09T02:00:00Z");
    // "2026-12-09.bak": a copy of a whole day, its record still valid.
    const QString copy = app->userURL() + QStringLiteral("/records/2026-12-09.bak/") + second.meta.id;
    ASSERT_TRUE(QDir().mkpath(copy));
    ASSERT_TRUE(QFile::copy(second.directory + QStringLiteral("/meta.json"), copy + QStringLiteral("/meta.json")));
    const QList<RecordEntry> all = HistoryCache::readAll(app->userURL(), app->now());
    EXPECT_EQ(ids(all), (QStringList{second.meta.id, first.meta.id}));
    for (const RecordEntry &e : all)
        EXPECT_FALSE(e.directory.contains(QStringLiteral(".bak")));
}
