// The summary file of the banks folder: one entry per bank file, stamped with
// what the file system says about that file when it was summarised. A stamp
// that no longer matches (the file was written, replaced or touched since)
// or a missing entry sends the store back to the bank file itself, so the
// summaries are right whoever changed the folder, and a damaged or missing
// summary file costs one full read, never a wrong list.
#include "content/BankStore.h"

#include "content/BankText.h"
#include "util/FileOps.h"
#include "util/FileStamp.h"
#include "util/Json.h"
#include "util/LarkError.h"
#include "util/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>

namespace lark {

namespace {

std::optional<files::FileStamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return files::FileStamp::of(st);
}

// One entry: the stamp and the summary, or no summary for a file that is no
// usable bank (so a damaged large file is not read again on every listing).
struct SummaryEntry {
    files::FileStamp stamp;
    std::optional<BankSummary> summary;
};

// Numbers as decimal texts: a JSON number would round nanoseconds.
QJsonObject entryJson(const SummaryEntry &e)
{
    QJsonObject o;
    o.insert(QStringLiteral("size"), QString::number(e.stamp.size));
    o.insert(QStringLiteral("inode"), QString::number(e.stamp.inode));
    o.insert(QStringLiteral("device"), QString::number(e.stamp.device));
    o.insert(QStringLiteral("modified"), QString::number(e.stamp.modifiedNs));
    o.insert(QStringLiteral("changed"), QString::number(e.stamp.changedNs));
    if (e.summary)
        o.insert(QStringLiteral("bank"), e.summary->toJson());
    return o;
}

qint64 stampNumber(const QJsonObject &o, QStringView key)
{
    bool ok = false;
    const qint64 n = json::readString(o, key).toLongLong(&ok);
    if (!ok)
        throw DecodeError(QStringLiteral("摘要的文件信息不是数字"));
    return n;
}

SummaryEntry entryFromJson(const QJsonObject &o)
{
    SummaryEntry e;
    e.stamp.size = stampNumber(o, u"size");
    e.stamp.inode = stampNumber(o, u"inode");
    e.stamp.device = stampNumber(o, u"device");
    e.stamp.modifiedNs = stampNumber(o, u"modified");
    e.stamp.changedNs = stampNumber(o, u"changed");
    if (const auto bank = json::readOptionalObject(o, u"bank"))
        e.summary = BankSummary::fromJson(*bank);
    return e;
}

constexpr int kSummaryVersion = 1;
constexpr qint64 kTrimAfterBytes = 4 * files::kMiB;
// The summary file holds a few hundred bytes a bank.
constexpr qint64 kSummaryFileLimit = 16 * files::kMiB;

// File name to entry; empty when the file is missing, damaged or of another
// version. An entry that does not decode is left out (its bank is read).
QHash<QString, SummaryEntry> readSummaryFile(const QString &path)
{
    QHash<QString, SummaryEntry> out;
    try {
        const QJsonObject top = json::parseObject(files::readRegular(path, kSummaryFileLimit));
        if (json::readInt(top, u"version", 0) != kSummaryVersion)
            return out;
        const QJsonObject banks = json::readObject(top, u"files");
        for (auto it = banks.begin(); it != banks.end(); ++it) {
            try {
                out.insert(it.key(), entryFromJson(json::toObject(it.value(), it.key())));
            } catch (const LarkError &) {
                continue;
            }
        }
    } catch (const LarkError &) {
        out.clear();
    }
    return out;
}

void writeSummaryFile(const QString &path, const QHash<QString, SummaryEntry> &entries)
{
    QJsonObject banks;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        banks.insert(it.key(), entryJson(it.value()));
    QJsonObject top;
    top.insert(QStringLiteral("version"), kSummaryVersion);
    top.insert(QStringLiteral("files"), banks);
    // Whole or not at all, and not flushed to the disk first, unlike a bank:
    // after a crash it may be old or missing, which the next listing finds
    // and mends.
    files::replaceUnflushed(path, json::serialize(top));
}

} // namespace

const QString BankStore::summaryFileName = QStringLiteral(".summaries");

QString BankStore::summaryPath() const
{
    return banksFolder() + u'/' + summaryFileName;
}

std::optional<BankCollection> BankStore::load(const QString &id) const
{
    if (cleanIdentifier(QJsonValue(id)) != id)
        return std::nullopt;
    try {
        BankCollection c =
            BankCollection::fromJson(json::parseObject(files::readRegular(bankPath(id), files::kBankFileLimit)));
        if (c.id != id)
            return std::nullopt;
        return c;
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

QList<BankSummary> BankStore::summaries() const
{
    QList<BankSummary> out;
    const QDir dir(banksFolder());
    if (!dir.exists())
        return out;
    const QHash<QString, SummaryEntry> stored = readSummaryFile(summaryPath());
    QHash<QString, SummaryEntry> current;
    bool changed = false;
    const qint64 now = files::nowNs();
    qint64 readBytes = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != u"json")
            continue;
        // The stamp is taken before the file is read: a write that lands in
        // between leaves an entry that no longer matches, read again next time.
        const std::optional<files::FileStamp> stamp = stampOf(entry.filePath());
        if (!stamp)
            continue;
        const QString fileName = entry.fileName();
        const auto known = stored.constFind(fileName);
        SummaryEntry e;
        bool keep = true;
        if (known != stored.constEnd() && known->stamp == *stamp) {
            e = *known;
        } else {
            e.stamp = *stamp;
            const QString id = bankFileBaseName(fileName);
            if (std::optional<BankCollection> bank = load(id))
                e.summary = BankSummary(*bank);
            readBytes += stamp->size;
            changed = true;
            // A file written moments ago could be written again in place
            // without its stamp changing: its summary waits until it is older.
            keep = stamp->isSettled(now);
        }
        if (e.summary && e.summary->id != bankFileBaseName(fileName)) {
            e.summary.reset();
            changed = true;
        }
        if (e.summary)
            out.append(*e.summary);
        if (keep)
            current.insert(fileName, std::move(e));
    }
    // Decoding a large bank whole takes several times its size; the
    // allocator would keep that high-water mark for the rest of the run.
    if (readBytes > kTrimAfterBytes)
        malloc_trim(0);
    if (changed || current.size() != stored.size()) {
        try {
            writeSummaryFile(summaryPath(), current);
        } catch (const LarkError &) {
            // Read-only folder or full disk: the next listing reads again.
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const BankSummary &a, const BankSummary &b) { return a.importedAt > b.importedAt; });
    return out;
}

bool BankStore::storesSameContent(const BankCollection &collection) const
{
    for (const BankSummary &stored : summaries()) {
        if (stored.count != collection.items.size() || !bankText::canonicallyEqual(stored.name, collection.name))
            continue;
        if (const std::optional<BankCollection> bank = load(stored.id); bank && sameContent(*bank, collection))
            return true;
    }
    return false;
}

void BankStore::noteBankFile(const QString &id, const std::optional<BankSummary> &summary) const
{
    try {
        QHash<QString, SummaryEntry> entries = readSummaryFile(summaryPath());
        const QString fileName = id + QStringLiteral(".json");
        entries.remove(fileName);
        if (summary) {
            if (const std::optional<files::FileStamp> stamp = stampOf(bankPath(id)))
                entries.insert(fileName, SummaryEntry{*stamp, summary});
        }
        writeSummaryFile(summaryPath(), entries);
    } catch (const LarkError &) {
        // The entry is then missing or stale, and the next listing reads the
        // bank file instead.
    }
}

} // namespace lark
