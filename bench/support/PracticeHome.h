#pragma once
// A home folder with what a real start-up reads, for the benchmarks that
// start build/bin/voxlark itself: a configuration with setup done and one
// user, and that many attempts in the user's history, one every seven hours
// back from now (a streak of about 2,900 days for 10,000).
#include "config/AppConfig.h"
#include "storage/ConfigStore.h"
#include "storage/HistoryStore.h"
#include "support/FakeAPIKeyStore.h"
#include "support/SessionEnvironment.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

namespace lark::bench {

inline void makePracticeHome(const QString &home, int records)
{
    const QString configDirectory = home + QStringLiteral("/.local/share/Voxlark");
    const QString storage = home + QStringLiteral("/Documents/voxlark");
    AppConfig config;
    config.setupCompleted = true;
    config.users = {test::SessionEnvironment::userName};
    config.currentUser = test::SessionEnvironment::userName;
    config.storageDirectory = storage;
    config.autoUpdate = false;
    ConfigStore(configDirectory, std::make_shared<test::FakeAPIKeyStore>(), storage).save(config);
    const HistoryStore store(storage + QStringLiteral("/users/") + test::SessionEnvironment::userName);
    const ModuleKind modules[] = {ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary};
    const QDateTime until = QDateTime::currentDateTimeUtc();
    const QString passage = QStringLiteral("春天来了，公园里的花都开了，很多人出来散步。").repeated(8);
    for (int i = 0; i < records; ++i) {
        RecordEntry entry = store.create(modules[i % 3], until.addSecs(-3600LL * 7 * i));
        entry.meta.durationSeconds = 60 + i % 90;
        entry.meta.totalScore = 55 + (i * 37) % 45;
        // Read-aloud and retell attempts carry the passage they were made on,
        // as real ones do.
        if (entry.meta.module != ModuleKind::diary)
            entry.meta.source = NewsSource(QStringLiteral("文章 %1").arg(i % 300),
                                           QStringLiteral("bank:#%1").arg(i % 300, 16, 16, QLatin1Char('0')), passage);
        store.save(entry.meta, entry.directory);
    }
    // The history's index, as the first start that reads the history makes
    // it; each visit then checks it against the record folders.
    if (records > 0)
        (void)store.records(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), until.addDays(1));
}

} // namespace lark::bench
