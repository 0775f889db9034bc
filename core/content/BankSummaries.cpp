// The summary file of the banks folder: one entry per bank file, stamped with
// what the file system says about that file when it was summarised. A stamp
// that no longer matches (the file was written, replaced or touched since)
// or a missing entry sends the store back to the bank file itself, so the
// summaries are right whoever changed the folder, and a damaged or missing
// summary file costs one full read, never a wrong list.
//
// A copy of the folder that keeps the files' modification times (a backup
// restored, the data moved with "cp -a") gives every file a new inode and
// status time, so no stamp matches. An entry also holds a hash of the file's
// bytes: where only those two differ, the file is hashed as it streams past
// (a fixed buffer, no decoding) and, when the hash agrees, the entry is kept
// under the new stamp. A bank file has no header that would say the same
// more cheaply: it is a JSON object whose keys are sorted, so its name comes
// after all its texts.
//
// Each summary also holds a hash of the bank's titles and texts, so a
// duplicate check of an import compares hashes instead of reading banks.
#include "content/BankStore.h"

#include "content/BankDocument.h"

#include "content/BankText.h"
#include "util/FileOps.h"
#include "util/FileStamp.h"
#include "util/Json.h"
#include "util/LarkError.h"
#include "util/RegularFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcBankFiles)

namespace lark {

namespace {

std::optional<files::FileStamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return files::FileStamp::of(st);
}

// One entry: the stamp, the hash of the file's bytes, and the summary with
// the hash of the bank's texts, or no summary for a file that is no usable
// bank (so a damaged large file is not read again on every listing).
struct SummaryEntry {
    files::FileStamp stamp;
    std::optional<quint64> bytesHash;
    std::optional<BankSummary> summary;
    std::optional<QByteArray> contentHash;
};

QString hex64(quint64 n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

// Numbers as decimal texts: a JSON number would round nanoseconds.
QJsonObject entryJson(const SummaryEntry &e)
{
    QJsonObject o;
    o.insert(QStringLiteral("size"), QString::number(e.stamp.size));
    o.insert(QStringLiteral("inode"), QString::number(e.stamp.inode));
    o.insert(QStringLiteral("device"), QString::number(e.stamp.device));
    o.insert(QStringLiteral("modified"), QString::number(e.stamp.modifiedNs));
    o.insert(QStringLiteral("changed"), QString::number(e.stamp.changedNs));
    if (e.bytesHash)
        o.insert(QStringLiteral("bytes"), hex64(*e.bytesHash));
    if (e.summary) {
        o.insert(QStringLiteral("bank"), e.summary->toJson());
        if (e.contentHash)
            o.insert(QStringLiteral("content"), QString::fromLatin1(e.contentHash->toHex()));
    }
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

constexpr qsizetype kContentHashSize = 32;

SummaryEntry entryFromJson(const QJsonObject &o)
{
    SummaryEntry e;
    e.stamp.size = stampNumber(o, u"size");
    e.stamp.inode = stampNumber(o, u"inode");
    e.stamp.device = stampNumber(o, u"device");
    e.stamp.modifiedNs = stampNumber(o, u"modified");
    e.stamp.changedNs = stampNumber(o, u"changed");
    if (e.stamp.size < 0)
        throw DecodeError(QStringLiteral("摘要的文件大小不能为负"));
    // A hash that does not read back whole is as good as none: the file is
    // then read instead of confirmed.
    if (const auto bytes = json::readOptionalString(o, u"bytes"); bytes && bytes->size() == 16) {
        bool ok = false;
        const quint64 n = bytes->toULongLong(&ok, 16);
        if (ok)
            e.bytesHash = n;
    }
    if (const auto bank = json::readOptionalObject(o, u"bank")) {
        e.summary = BankSummary::fromJson(*bank);
        if (const auto content = json::readOptionalString(o, u"content")) {
            const QByteArray raw = QByteArray::fromHex(content->toLatin1());
            if (raw.size() == kContentHashSize)
                e.contentHash = raw;
        }
    }
    return e;
}

// 2: entries carry the hash of the file's bytes and of the bank's texts. A
// file of another version is rebuilt whole.
constexpr int kSummaryVersion = 2;
constexpr qint64 kTrimAfterBytes = 4 * files::kMiB;
// The status time of an entry whose file was too fresh to be trusted by its
// stamp; no file has it.
constexpr qint64 kUnsettled = -1;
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

// The bank file read whole: the entry for it (stamp of the file opened,
// hash of the bytes read, and the summary when it decodes as the bank its
// name says); nothing when there is no regular file to open.
std::optional<SummaryEntry> readBankFile(const QString &path, const QString &id)
{
    qCDebug(lcBankFiles) << "bank read whole:" << QFileInfo(path).fileName();
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    files::RegularRead read = files::readRegularAt(AT_FDCWD, encoded.constData(), files::kBankFileLimit, &st);
    SummaryEntry e;
    if (!read.bytes) {
        // Too large, unreadable: kept without a summary, so it is not tried
        // again until it changes.
        const std::optional<files::FileStamp> stamp = stampOf(path);
        if (!stamp)
            return std::nullopt;
        e.stamp = *stamp;
        return e;
    }
    e.stamp = files::FileStamp::of(st);
    e.bytesHash = files::ByteHash::of(read.bytes->constData(), read.bytes->size());
    try {
        const BankCollection bank = BankCollection::fromJson(json::parseObject(*read.bytes));
        read.bytes.reset();
        if (bank.id == id && BankStore::cleanIdentifier(QJsonValue(id)) == id) {
            e.summary = BankSummary(bank);
            e.contentHash = BankStore::contentHash(bank);
        }
    } catch (const LarkError &) {
    }
    return e;
}

} // namespace

const QString BankStore::summaryFileName = QStringLiteral(".summaries");

QString BankStore::summaryPath() const
{
    return banksFolder() + u'/' + summaryFileName;
}

QByteArray BankStore::contentHash(const BankCollection &bank)
{
    // Canonically equivalent spellings hash alike, as they compare equal;
    // every text goes in with its length, so no two lists run together.
    QCryptographicHash h(QCryptographicHash::Blake2b_256);
    const auto add = [&h](const QString &text) {
        const QByteArray utf8 = text.normalized(QString::NormalizationForm_C).toUtf8();
        const quint64 size = quint64(utf8.size());
        char prefix[8];
        for (int i = 0; i < 8; ++i)
            prefix[i] = char((size >> (8 * i)) & 0xff);
        h.addData(QByteArrayView(prefix, 8));
        h.addData(utf8);
    };
    for (const BankItem &item : bank.items) {
        add(item.title);
        add(item.text);
    }
    return h.result();
}

std::optional<BankCollection> BankStore::load(const QString &id) const
{
    if (cleanIdentifier(QJsonValue(id)) != id)
        return std::nullopt;
    qCDebug(lcBankFiles) << "bank read whole:" << id + QStringLiteral(".json");
    try {
        BankCollection c = bankDocument::decodeStored(files::readRegular(bankPath(id), files::kBankFileLimit));
        if (c.id != id)
            return std::nullopt;
        return c;
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

bool BankStore::isLargeBank(const BankSummary &bank, qsizetype texts) const
{
    if (std::max(bank.count, texts) >= kLargeBankTexts)
        return true;
    // An id that cannot name a file has no file to read: its read fails at once.
    return cleanIdentifier(QJsonValue(bank.id)) == bank.id && QFileInfo(bankPath(bank.id)).size() >= kLargeBankBytes;
}

QList<BankSummary> BankStore::summaries() const
{
    QList<BankSummary> out;
    for (StoredBank &bank : storedBanks())
        out.append(std::move(bank.summary));
    return out;
}

QList<BankStore::StoredBank> BankStore::storedBanks() const
{
    QList<StoredBank> out;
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
        const std::optional<files::FileStamp> stamp = stampOf(entry.filePath());
        if (!stamp)
            continue;
        const QString fileName = entry.fileName();
        const QString id = bankFileBaseName(fileName);
        const auto known = stored.constFind(fileName);
        std::optional<SummaryEntry> e;
        if (known != stored.constEnd() && known->stamp == *stamp) {
            e = *known;
        } else if (known != stored.constEnd() && known->bytesHash && known->stamp.size == stamp->size
                   && known->stamp.modifiedNs == stamp->modifiedNs) {
            // Same length and modification time, another inode or status
            // time: a copy, or an edit that put the time back. The bytes
            // decide, read in passing.
            const std::optional<files::HashedFile> hashed = files::hashFile(entry.filePath());
            if (hashed && hashed->hash == *known->bytesHash && hashed->stamp.size == stamp->size
                && hashed->stamp.modifiedNs == stamp->modifiedNs) {
                qCDebug(lcBankFiles) << "bank confirmed by its bytes:" << fileName;
                e = *known;
                e->stamp = hashed->stamp;
                changed = true;
            }
        }
        if (!e) {
            // The stamp is that of the file opened, taken before it is read:
            // a write that lands in between leaves an entry that no longer
            // matches, read again next time.
            e = readBankFile(entry.filePath(), id);
            if (!e)
                continue;
            readBytes += e->stamp.size;
            changed = true;
        }
        if (e->summary && e->summary->id != id) {
            e->summary.reset();
            e->contentHash.reset();
            changed = true;
        }
        if (e->summary)
            out.append(StoredBank{*e->summary, e->contentHash});
        // A file written moments ago could be written again in place without
        // its stamp changing: a new entry for it is kept under a stamp that
        // matches nothing, so the next listing confirms it by its bytes (or
        // reads it, when there is no hash of them).
        if (!(known != stored.constEnd() && known->stamp == e->stamp) && !e->stamp.isSettled(now)) {
            if (!e->bytesHash)
                continue;
            e->stamp.changedNs = kUnsettled;
        }
        current.insert(fileName, std::move(*e));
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
    std::stable_sort(out.begin(), out.end(), [](const StoredBank &a, const StoredBank &b) {
        return a.summary.importedAt > b.summary.importedAt;
    });
    return out;
}

bool BankStore::storesSameContent(const BankCollection &collection) const
{
    std::optional<QByteArray> hash;
    for (const StoredBank &stored : storedBanks()) {
        if (stored.summary.count != collection.items.size()
            || !bankText::canonicallyEqual(stored.summary.name, collection.name))
            continue;
        if (stored.contentHash) {
            if (!hash)
                hash = contentHash(collection);
            if (*stored.contentHash == *hash)
                return true;
            continue;
        }
        if (const std::optional<BankCollection> bank = load(stored.summary.id); bank && sameContent(*bank, collection))
            return true;
    }
    return false;
}

void BankStore::noteBankFile(const QString &id, const BankCollection *written) const
{
    try {
        QHash<QString, SummaryEntry> entries = readSummaryFile(summaryPath());
        const QString fileName = id + QStringLiteral(".json");
        entries.remove(fileName);
        if (written) {
            // The file just written, hashed as it is on the disk (still in
            // the file cache), under the stamp of that file.
            if (const std::optional<files::HashedFile> hashed = files::hashFile(bankPath(id))) {
                SummaryEntry e;
                e.stamp = hashed->stamp;
                e.bytesHash = hashed->hash;
                // As a listing will read it back (the date in whole seconds).
                e.summary = BankSummary::fromJson(BankSummary(*written).toJson());
                e.contentHash = contentHash(*written);
                entries.insert(fileName, std::move(e));
            }
        }
        writeSummaryFile(summaryPath(), entries);
    } catch (const LarkError &) {
        // The entry is then missing or stale, and the next listing reads the
        // bank file instead.
    }
}

} // namespace lark
