// The old-bank-link rewrite kept by a ledger: days checked once are not read
// again until a record comes or goes there; failed rewrites are retried.
#include "storage/BankLinkLedger.h"
#include "content/BankItem.h"
#include "storage/HistoryStore.h"
#include "support/ConfigFixtures.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace lark;
using lark::test::writeFileBytes;

namespace {

class BankLinkLedgerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root() const { return tmp.path() + QStringLiteral("/users/小明"); }
    HistoryStore store() const { return HistoryStore(root(), QTimeZone(QByteArrayLiteral("Asia/Shanghai"))); }

    RecordEntry make(ModuleKind module, const char *iso, std::optional<NewsSource> source = std::nullopt)
    {
        const HistoryStore s = store();
        RecordEntry e = s.create(module, QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
        e.meta.source = std::move(source);
        s.save(e.meta, e.directory);
        return e;
    }
};

} // namespace

TEST_F(BankLinkLedgerTest, OnlyDaysChangedSinceTheLastPassAreReadAgain)
{
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const QString legacyLink = QStringLiteral("bank:") + uuid + QStringLiteral("/item-1");
    const auto legacy = [&](const QString &passage) { return NewsSource(QStringLiteral("题"), legacyLink, passage); };
    const auto linkOf = [](const RecordEntry &e) {
        QFile file(e.directory + QStringLiteral("/meta.json"));
        return file.open(QIODevice::ReadOnly) ? RecordMeta::decode(file.readAll()).source->link : QString();
    };
    // Writes a record's "meta.json" in place: the day folder keeps its time.
    const auto putBackLegacyLink = [&](RecordEntry e) {
        e.meta.source = legacy(QStringLiteral("春眠不觉晓"));
        writeFileBytes(e.directory + QStringLiteral("/meta.json"), e.meta.encode());
    };
    // Day folders dated well back, so that any later change gives a new time.
    const auto ageDay = [&](const RecordEntry &e) {
        const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QFileInfo(e.directory).path()).constData(), times, 0), 0);
    };
    const QString ledger = tmp.path() + QStringLiteral("/config/bank-links/user.json");
    const QString hashed = QStringLiteral("bank:#") + BankItem::contentHash(QStringLiteral("春眠不觉晓"));
    const HistoryStore s = store();

    const RecordEntry first = make(ModuleKind::readAloud, "2025-03-05T02:00:00Z", legacy(QStringLiteral("春眠不觉晓")));
    const RecordEntry plain = make(ModuleKind::readAloud, "2025-03-06T02:00:00Z");
    ageDay(first);
    ageDay(plain);
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 1);
    EXPECT_EQ(linkOf(first), hashed);
    EXPECT_TRUE(QFile::exists(ledger));

    // Days that have not changed are not read again...
    putBackLegacyLink(plain);
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 0);
    EXPECT_EQ(linkOf(plain), legacyLink);
    // ...until a record comes or goes there, or the day is new.
    make(ModuleKind::retell, "2025-03-06T03:00:00Z");
    const RecordEntry newDay =
        make(ModuleKind::readAloud, "2025-03-07T02:00:00Z", legacy(QStringLiteral("春眠不觉晓")));
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 2);
    EXPECT_EQ(linkOf(plain), hashed);
    EXPECT_EQ(linkOf(newDay), hashed);

    // A day whose rewrite failed is tried again at the next run.
    const RecordEntry full =
        make(ModuleKind::readAloud, "2025-03-08T02:00:00Z", legacy(QStringLiteral("长").repeated(600)));
    {
        const test::FileSizeLimit disk(600); // the ledger fits, the record does not
        EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 0);
    }
    EXPECT_EQ(linkOf(full), legacyLink);
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 1);
    EXPECT_NE(linkOf(full), legacyLink);

    // Without a ledger (or with a damaged one) every day is read.
    putBackLegacyLink(first);
    writeFileBytes(ledger, "{");
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 1);
    EXPECT_EQ(linkOf(first), hashed);
    EXPECT_EQ(bankLinkLedger::migrate(s, ledger), 0);
}
