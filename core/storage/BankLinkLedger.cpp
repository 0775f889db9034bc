#include "storage/BankLinkLedger.h"

#include "storage/LegacyBankLink.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/LinkHash.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimeZone>

#include <sys/stat.h>

namespace lark::bankLinkLedger {

namespace {

const QString kLedgerMetaName = QStringLiteral("meta.json");
const QString kDays = QStringLiteral("days");

// 18,300 days: every day folder a user can have in practice, as the store's
// own pass takes them.
constexpr qint64 kLedgerDaysAhead = 1'581'120'000;

// A folder's modification time to the nanosecond, as text; empty when it is
// no folder or cannot be read. Adding or removing an entry changes it.
QString folderStamp(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return QString::number(qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
}

QJsonObject readLedger(const QString &path)
{
    try {
        const std::optional<QByteArray> bytes = files::readAll(path);
        if (bytes)
            return json::parseDocument(*bytes).object().value(kDays).toObject();
    } catch (const LarkError &) {
        // A damaged ledger vouches for nothing.
    }
    return {};
}

// The day folders the store's own pass visits, ascending.
QStringList daysOf(const HistoryStore &store)
{
    const QString lo = HistoryStore::dayString(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), store.timeZone());
    const QString hi =
        HistoryStore::dayString(QDateTime::currentDateTimeUtc().addSecs(kLedgerDaysAhead), store.timeZone());
    QStringList days = files::list(store.root() + QStringLiteral("/records")).value_or(QStringList());
    days.removeIf([&](const QString &day) { return day < lo || day > hi || !HistoryStore::isDayName(day); });
    return days;
}

// Rewrites the old links of one day; false when a rewrite failed.
bool migrateDay(const HistoryStore &store, const QString &dayPath, int &count)
{
    const std::optional<QList<files::ChildFile>> metas = files::readChildFiles(dayPath, kLedgerMetaName);
    if (!metas)
        return false;
    bool allWritten = true;
    for (const files::ChildFile &file : *metas) {
        if (!legacyBankLink::mayHoldLegacy(file.bytes))
            continue;
        std::optional<RecordMeta> meta;
        try {
            meta = RecordMeta::decode(file.bytes);
        } catch (const LarkError &) {
            continue; // an unreadable record is left alone
        }
        if (!meta->source || !legacyBankLink::isLegacy(meta->source->link))
            continue;
        meta->source->link = linkHash::link(linkHash::contentHash(meta->source->passage));
        try {
            store.save(*meta, dayPath + QLatin1Char('/') + file.name);
            ++count;
        } catch (const LarkError &) {
            allWritten = false; // keeps its old link; tried again next time
        }
    }
    return allWritten;
}

} // namespace

int migrate(const HistoryStore &store, const QString &ledgerPath)
{
    const QString records = store.root() + QStringLiteral("/records");
    const QJsonObject checked = readLedger(ledgerPath);
    QJsonObject vouched;
    int count = 0;
    for (const QString &day : daysOf(store)) {
        const QString dayPath = records + QLatin1Char('/') + day;
        // Taken before the day is read: a record added while reading changes
        // the time again, so the day is read once more next time.
        const QString stamp = folderStamp(dayPath);
        if (stamp.isEmpty())
            continue;
        if (checked.value(day).toString() == stamp || migrateDay(store, dayPath, count))
            vouched.insert(day, stamp);
    }
    if (vouched != checked) {
        try {
            files::makePath(QFileInfo(ledgerPath).path());
            files::writeAtomically(ledgerPath, json::serialize(QJsonObject{{kDays, vouched}}));
        } catch (const LarkError &) {
            // Without a ledger the next start reads every day again.
        }
    }
    return count;
}

} // namespace lark::bankLinkLedger
