#include "storage/HistoryStore.h"

#include "storage/HistoryIndexFile.h"
#include "storage/LegacyBankLink.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/LinkHash.h"
#include "util/RegularFile.h"
#include "util/ThreadPools.h"

#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QStringDecoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace lark {
namespace {

const QString kMeta = QStringLiteral("meta.json");

// 18,300 days: every day folder a user can have in practice.
constexpr qint64 kAllDaysAhead = 1581120000;

QString format(const QDateTime &date, const QTimeZone &zone, const QString &pattern)
{
    // POSIX digits whatever the user's locale.
    return QLocale::c().toString(date.toTimeZone(zone), pattern);
}

// Names of files inside a record folder are fixed by the callers; anything
// that is not one plain name would reach outside the folder.
void checkFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        throw FileError(QStringLiteral("文件名“%1”无效").arg(name));
}

// Each day is read and decoded on its own, so the days are spread over a pool
// of their own while the caller waits for the whole answer. Callers run on the
// GUI thread or on a task of another pool; waiting for pieces queued on the
// caller's own pool would stall it once all its threads waited so.
template <class ReadDay, class Result = std::invoke_result_t<ReadDay, const QString &>>
QList<Result> mapDays(const QStringList &days, ReadDay read)
{
    QThreadPool *pool = pools::fanOut();
    if (days.size() < 2 || pool->contains(QThread::currentThread())) {
        QList<Result> lists;
        lists.reserve(days.size());
        for (const QString &day : days)
            lists.append(read(day));
        return lists;
    }
    return QtConcurrent::blockingMapped<QList<Result>>(pool, days, read);
}

// One day folder read through the index.
struct IndexedDay {
    QList<RecordEntry> entries;
    // The day's block for the next index; none when the folder is gone.
    std::optional<QByteArray> block;
    // Whether that block differs from the one the index held.
    bool changed = false;
};

// The records of one day folder, as readDay() finds them: each name's stamp
// in the index is checked against its "meta.json", and only a file that
// changed (or is new, or was read too recently to trust) is read and decoded.
// The folder's own stamp tells whether its names are still those the index
// holds.
IndexedDay readIndexedDay(const QString &dayPath, const QByteArray *known, qint64 nowNs)
{
    using historyIndexFile::Stamp;
    IndexedDay out;
    const files::Descriptor folder(::open(QFile::encodeName(dayPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0) {
        out.changed = known != nullptr;
        return out;
    }
    const Stamp dayStamp = Stamp::of(st);
    std::optional<historyIndexFile::Day> old;
    if (known) {
        try {
            old = historyIndexFile::decodeDay(*known);
        } catch (const DecodeError &) {
        }
    }
    historyIndexFile::Day day;
    day.stamp = dayStamp.isSettled(nowNs) ? dayStamp : Stamp();
    bool changed = !old || !(old->stamp == day.stamp);

    // The names, and the index's entry for each (when it has one).
    QList<QByteArray> names;
    QList<const historyIndexFile::Entry *> was;
    if (old && old->stamp.isSet() && old->stamp == dayStamp) {
        names.reserve(old->entries.size());
        for (const historyIndexFile::Entry &e : std::as_const(old->entries)) {
            names.append(e.name);
            was.append(&e);
        }
    } else {
        const std::optional<QList<files::ChildName>> listed = files::childNamesAt(folder.get());
        if (!listed) {
            out.changed = known != nullptr;
            return out;
        }
        QHash<QByteArray, const historyIndexFile::Entry *> byName;
        if (old)
            for (const historyIndexFile::Entry &e : std::as_const(old->entries))
                byName.insert(e.name, &e);
        for (const files::ChildName &n : *listed) {
            names.append(n.raw);
            was.append(byName.value(n.raw));
        }
    }

    const QByteArray marker = '/' + QFile::encodeName(HistoryStore::unfinishedMarker);
    const QByteArray metaFile = '/' + QFile::encodeName(kMeta);
    day.entries.reserve(names.size());
    out.entries.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const historyIndexFile::Entry *noted = was[i];
        historyIndexFile::Entry e;
        e.name = names[i];
        struct stat fs {};
        // A take still being recorded, or one a crash cut short, is no record;
        // nor is a folder without a regular "meta.json". Neither is read, and
        // both are looked at again by the next read.
        const bool inTake = ::fstatat(folder.get(), (e.name + marker).constData(), &fs, AT_SYMLINK_NOFOLLOW) == 0;
        // Followed through a symbolic link, as the file is read.
        const bool hasFile =
            !inTake && ::fstatat(folder.get(), (e.name + metaFile).constData(), &fs, 0) == 0 && S_ISREG(fs.st_mode);
        if (!hasFile) {
            if (!noted || noted->stamp.isSet() || noted->meta)
                changed = true;
        } else if (noted && noted->stamp.isSet() && noted->stamp == Stamp::of(fs)) {
            e.stamp = noted->stamp;
            e.meta = noted->meta;
        } else {
            // The stamp is taken from the opened file before it is read: a
            // write that lands in between leaves an entry that no longer
            // matches, read again next time.
            struct stat opened {};
            files::RegularRead read =
                files::readRegularAt(folder.get(), (e.name + metaFile).constData(), files::kNoReadLimit, &opened);
            if (read.bytes) {
                const Stamp stamp = Stamp::of(opened);
                e.stamp = stamp.isSettled(nowNs) ? stamp : Stamp();
                try {
                    e.meta = RecordMeta::decode(*read.bytes);
                } catch (const LarkError &) {
                    // An unreadable "meta.json" drops its record from every
                    // listing until it changes.
                }
            }
            changed = true;
        }
        if (e.meta)
            out.entries.append(RecordEntry(*e.meta, dayPath + QLatin1Char('/') + QFile::decodeName(e.name)));
        day.entries.append(std::move(e));
    }
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date < b.meta.date; });
    out.block = changed ? historyIndexFile::encodeDay(day) : *known;
    out.changed = changed;
    return out;
}

void sortNewestFirst(QList<RecordEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date > b.meta.date; });
}

} // namespace

HistoryStore::HistoryStore(QString root, QTimeZone timeZone) : m_root(std::move(root)), m_zone(std::move(timeZone)) {}

QString HistoryStore::dayString(const QDateTime &date, const QTimeZone &zone)
{
    return format(date, zone, QStringLiteral("yyyy-MM-dd"));
}

QString HistoryStore::timeString(const QDateTime &date, const QTimeZone &zone)
{
    return format(date, zone, QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
}

bool HistoryStore::isDayName(const QString &name)
{
    if (name.size() != 10 || name.at(4) != u'-' || name.at(7) != u'-')
        return false;
    const auto number = [&name](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = name.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    return year >= 0 && month >= 0 && day >= 0 && QDate(year, month, day).isValid();
}

QString HistoryStore::recordsDirectory() const
{
    return m_root + QLatin1Char('/') + recordsFolder;
}

QString HistoryStore::dayDirectory(const QDateTime &date) const
{
    return recordsDirectory() + QLatin1Char('/') + dayString(date, m_zone);
}

RecordEntry HistoryStore::create(ModuleKind module, const QDateTime &date, const std::optional<QString> &parentID) const
{
    const QString directory = makeRecordFolder(module, date);
    RecordMeta meta(QFileInfo(directory).fileName(), module, date);
    meta.parentID = parentID;
    save(meta, directory);
    return RecordEntry(std::move(meta), directory);
}

QString HistoryStore::makeRecordFolder(ModuleKind module, const QDateTime &date) const
{
    const QString base = timeString(date, m_zone) + QLatin1Char('_') + moduleKind::rawValue(module);
    const QString day = dayDirectory(date);
    files::makePath(day);

    // mkdir itself tells whether the name is taken (by a folder, a file or a
    // dangling link), so two attempts in the same second never share a folder.
    QString name = base;
    QString directory;
    for (int n = 1;; ++n) {
        if (n > 1)
            name = base + QLatin1Char('-') + QString::number(n);
        directory = day + QLatin1Char('/') + name;
        if (::mkdir(QFile::encodeName(directory).constData(), 0777) == 0)
            break;
        if (errno != EEXIST)
            throw FileError(QStringLiteral("创建文件夹“%1”失败：%2").arg(directory, files::reason(errno)));
    }
    return directory;
}

const QString HistoryStore::unfinishedMarker = QStringLiteral(".unfinished");
const QString HistoryStore::recordsFolder = QStringLiteral("records");

RecordEntry HistoryStore::beginTake(ModuleKind module, const QDateTime &date,
                                    const std::optional<QString> &parentID) const
{
    // The marker before "meta.json": a crash between the two never leaves a
    // listed attempt that no take ever filled.
    const QString directory = makeRecordFolder(module, date);
    try {
        files::writeAtomically(directory + QLatin1Char('/') + unfinishedMarker, QByteArray());
        RecordMeta meta(QFileInfo(directory).fileName(), module, date);
        meta.parentID = parentID;
        save(meta, directory);
        return RecordEntry(std::move(meta), directory);
    } catch (const LarkError &) {
        try {
            files::removeAll(directory);
        } catch (const LarkError &) {
        }
        throw;
    }
}

void HistoryStore::finishTake(const RecordEntry &entry) const
{
    const QString marker = entry.directory + QLatin1Char('/') + unfinishedMarker;
    if (::unlink(QFile::encodeName(marker).constData()) != 0 && errno != ENOENT)
        throw FileError(QStringLiteral("保存“%1”失败：%2").arg(entry.directory, files::reason(errno)));
}

void HistoryStore::save(const RecordMeta &meta, const QString &directory) const
{
    files::writeAtomically(directory + QLatin1Char('/') + kMeta, meta.encode());
}

QString HistoryStore::fileIn(const RecordEntry &entry, const QString &name) const
{
    checkFileName(name);
    return entry.directory + QLatin1Char('/') + name;
}

void HistoryStore::save(const QJsonObject &value, const QString &name, const RecordEntry &entry) const
{
    files::writeAtomically(fileIn(entry, name), json::serialize(value));
}

void HistoryStore::save(const QJsonArray &value, const QString &name, const RecordEntry &entry) const
{
    files::writeAtomically(fileIn(entry, name), json::serialize(value));
}

void HistoryStore::saveText(const QString &text, const QString &name, const RecordEntry &entry) const
{
    files::writeAtomically(fileIn(entry, name), text.toUtf8());
}

std::optional<QJsonValue> HistoryStore::loadJson(const QString &name, const RecordEntry &entry) const
{
    try {
        const std::optional<QByteArray> bytes = files::readAll(fileIn(entry, name));
        if (!bytes)
            return std::nullopt;
        const QJsonDocument doc = json::parseDocument(*bytes);
        if (doc.isObject())
            return QJsonValue(doc.object());
        if (doc.isArray())
            return QJsonValue(doc.array());
        return std::nullopt;
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

std::optional<QString> HistoryStore::loadText(const QString &name, const RecordEntry &entry) const
{
    try {
        const std::optional<QByteArray> bytes = files::readAll(fileIn(entry, name));
        if (!bytes)
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(*bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

void HistoryStore::remove(const RecordEntry &entry) const
{
    // Only a folder two levels below this store's "records" is a record
    // folder; anything else is refused before a file is touched.
    const QString directory = QDir::cleanPath(entry.directory);
    const QFileInfo info(directory);
    const QString day = info.path();
    const QString name = info.fileName();
    if (QFileInfo(day).path() != QDir::cleanPath(recordsDirectory()) || name.isEmpty() || name == QLatin1String("..")
        || name == QLatin1String(".") || QFileInfo(day).fileName() == QLatin1String("..")
        || QFileInfo(day).fileName() == QLatin1String("."))
        throw FileError(QStringLiteral("“%1”不是这个用户的练习记录，未删除").arg(entry.directory));
    if (!files::exists(directory))
        throw FileError(QStringLiteral("删除“%1”失败：%2").arg(directory, files::reason(ENOENT)));
    files::removeAll(directory);

    // Best effort: a day folder left with hidden entries only goes too; a
    // failure here does not undo the successful delete.
    try {
        const std::optional<QStringList> left = files::list(day);
        if (left && std::none_of(left->cbegin(), left->cend(), [](const QString &n) {
                return !n.startsWith(QLatin1Char('.'));
            }))
            files::removeAll(day);
    } catch (const LarkError &) {
    }
}

QList<RecordEntry> HistoryStore::readDay(const QString &dayPath) const
{
    QList<RecordEntry> entries;
    // A take still being recorded, or one a crash cut short, is no record.
    const std::optional<QList<files::ChildFile>> metas = files::readChildFiles(dayPath, kMeta, unfinishedMarker);
    if (!metas)
        return entries;
    entries.reserve(metas->size());
    for (const files::ChildFile &meta : *metas) {
        try {
            entries.append(RecordEntry(RecordMeta::decode(meta.bytes), dayPath + QLatin1Char('/') + meta.name));
        } catch (const LarkError &) {
            // An unreadable "meta.json" drops its record from every listing.
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date < b.meta.date; });
    return entries;
}

QList<RecordEntry> HistoryStore::records(const QDateTime &on) const
{
    return readDay(dayDirectory(on));
}

HistoryStore::DayRange HistoryStore::daysBetween(const QDateTime &from, const QDateTime &to) const
{
    DayRange range;
    range.days = files::list(recordsDirectory()).value_or(QStringList());
    range.lo = dayString(from, m_zone);
    range.hi = dayString(to, m_zone);
    // Day strings sort as their dates do, so plain string order bounds the
    // range; a name that is no day string (a copied "2026-12-09.bak" sorts
    // inside the month) is no day of the history.
    range.days.removeIf([&range](const QString &day) { return day < range.lo || day > range.hi || !isDayName(day); });
    return range;
}

QList<QList<RecordEntry>> HistoryStore::readDays(const DayRange &range, const RecordFilter &keep) const
{
    const QStringList &days = range.days;
    const QString &lo = range.lo;
    const QString &hi = range.hi;
    const QString records = recordsDirectory();
    const historyIndexFile::Blocks known = historyIndexFile::read(records);
    const qint64 now = files::nowNs();
    QList<IndexedDay> read = mapDays(days, [&records, &known, now](const QString &day) {
        const auto it = known.constFind(day);
        return readIndexedDay(records + QLatin1Char('/') + day, it == known.cend() ? nullptr : &*it, now);
    });

    // The index keeps what it holds of days outside the range; inside it,
    // each day found now replaces its entry, and a day no longer there goes.
    historyIndexFile::Blocks next;
    next.reserve(known.size() + days.size());
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (it.key() < lo || it.key() > hi)
            next.insert(it.key(), it.value());
    const qsizetype knownInRange = known.size() - next.size();
    bool changed = false;
    qsizetype foundInRange = 0;
    QList<QList<RecordEntry>> lists;
    lists.reserve(days.size());
    for (qsizetype i = 0; i < days.size(); ++i) {
        changed = changed || read[i].changed;
        if (read[i].block) {
            next.insert(days[i], std::move(*read[i].block));
            ++foundInRange;
        }
        QList<RecordEntry> &entries = read[i].entries;
        if (keep)
            entries.removeIf([&keep](const RecordEntry &e) { return !keep(e.meta); });
        lists.append(std::move(entries));
    }
    if (changed || foundInRange != knownInRange) {
        try {
            historyIndexFile::write(records, next);
        } catch (const LarkError &) {
            // A read-only folder or a full disk: the next read reads again.
        }
    }
    return lists;
}

QMap<QString, QList<RecordEntry>> HistoryStore::records(const QDateTime &from, const QDateTime &to) const
{
    QMap<QString, QList<RecordEntry>> byDay;
    const DayRange range = daysBetween(from, to);
    QList<QList<RecordEntry>> lists = readDays(range, {});
    for (qsizetype i = 0; i < range.days.size(); ++i)
        if (!lists[i].isEmpty())
            byDay.insert(range.days[i], std::move(lists[i]));
    return byDay;
}

QList<RecordEntry> HistoryStore::allRecords(const RecordFilter &keep) const
{
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    const QDateTime to = QDateTime::currentDateTimeUtc().addSecs(kAllDaysAhead);
    QList<RecordEntry> all;
    for (QList<RecordEntry> &day : readDays(daysBetween(from, to), keep))
        all.append(std::move(day));
    return all;
}

QList<RecordEntry> HistoryStore::records(ModuleKind module, const QString &articleKey) const
{
    QList<RecordEntry> out = allRecords([module, &articleKey](const RecordMeta &m) {
        return m.module == module && m.source && m.source->articleKey() == articleKey;
    });
    sortNewestFirst(out);
    return out;
}

QList<RecordEntry> HistoryStore::diaryRecords(const QString &compareKey) const
{
    QList<RecordEntry> out = allRecords([&compareKey](const RecordMeta &m) {
        return m.module == ModuleKind::diary && m.diaryCompareKey() == compareKey;
    });
    sortNewestFirst(out);
    return out;
}

int HistoryStore::migrateLegacyBankLinks() const
{
    // Runs for every user at every start: only the files whose raw bytes hold
    // a string beginning with "bank:" but not "bank:#" are decoded, so a
    // history without old links costs a read of each file and no parsing.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    const QDateTime to = QDateTime::currentDateTimeUtc().addSecs(kAllDaysAhead);
    const QString records = recordsDirectory();
    const QList<QList<RecordEntry>> found = mapDays(daysBetween(from, to).days, [&](const QString &day) {
        QList<RecordEntry> legacy;
        const QString dayPath = records + QLatin1Char('/') + day;
        const std::optional<QList<files::ChildFile>> metas = files::readChildFiles(dayPath, kMeta);
        if (!metas)
            return legacy;
        for (const files::ChildFile &meta : *metas) {
            if (!legacyBankLink::mayHoldLegacy(meta.bytes))
                continue;
            try {
                RecordEntry e(RecordMeta::decode(meta.bytes), dayPath + QLatin1Char('/') + meta.name);
                if (e.meta.source && legacyBankLink::isLegacy(e.meta.source->link))
                    legacy.append(std::move(e));
            } catch (const LarkError &) {
                // An unreadable record is left alone.
            }
        }
        return legacy;
    });

    int count = 0;
    for (const QList<RecordEntry> &day : found) {
        for (const RecordEntry &e : day) {
            RecordMeta meta = e.meta;
            meta.source->link = linkHash::link(linkHash::contentHash(meta.source->passage));
            try {
                save(meta, e.directory);
                ++count;
            } catch (const LarkError &) {
                // Keeps its old link and is tried again at the next run.
            }
        }
    }
    return count;
}

QStringList HistoryStore::allDays() const
{
    QStringList days = files::list(recordsDirectory()).value_or(QStringList());
    // The listing is sorted already; removing names keeps it so.
    days.removeIf([](const QString &n) { return !isDayName(n); });
    return days;
}

namespace {
// A record that shows a day as practised: its folder's name in the day
// folder and the stamp of its "meta.json" when that was found readable.
struct Vouch {
    QByteArray name;
    historyIndexFile::Stamp stamp;
};

const QByteArray &metaSuffix()
{
    static const QByteArray suffix = '/' + QFile::encodeName(kMeta);
    return suffix;
}

const QByteArray &markerSuffix()
{
    static const QByteArray suffix = '/' + QFile::encodeName(HistoryStore::unfinishedMarker);
    return suffix;
}

// Whether the record is still the one found readable: its "meta.json" is the
// same file (inode, size and times, followed through a symbolic link as the
// listings read it) and no take has begun in its folder since. Two look-ups
// relative to the records folder; the day folder need not be looked at, as a
// record still there keeps its day a practice day whatever changed beside it.
bool stillHolds(int recordsFd, const QByteArray &day, const Vouch &v)
{
    const QByteArray record = day + '/' + v.name;
    struct stat fs {};
    if (::fstatat(recordsFd, (record + metaSuffix()).constData(), &fs, 0) != 0 || !S_ISREG(fs.st_mode)
        || !(v.stamp == historyIndexFile::Stamp::of(fs)))
        return false;
    return ::fstatat(recordsFd, (record + markerSuffix()).constData(), &fs, AT_SYMLINK_NOFOLLOW) != 0;
}

// Whether the day folder holds a record the listings show, read directly:
// the same test as readDay() makes, without decoding more than the first
// such record. Gives that record.
std::optional<Vouch> readFirstRecord(int recordsFd, const QByteArray &day)
{
    const files::Descriptor folder(::openat(recordsFd, day.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::nullopt;
    const std::optional<QList<files::ChildName>> names = files::childNamesAt(folder.get());
    if (!names)
        return std::nullopt;
    for (const files::ChildName &n : *names) {
        struct stat st {};
        if (::fstatat(folder.get(), (n.raw + markerSuffix()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        struct stat opened {};
        const files::RegularRead read =
            files::readRegularAt(folder.get(), (n.raw + metaSuffix()).constData(), files::kNoReadLimit, &opened);
        if (!read.bytes)
            continue;
        try {
            (void)RecordMeta::decode(*read.bytes);
            return Vouch{n.raw, historyIndexFile::Stamp::of(opened)};
        } catch (const LarkError &) {
        }
    }
    return std::nullopt;
}

// A record of the day that the index decoded and that is still that file.
std::optional<Vouch> indexedRecord(int recordsFd, const QByteArray &day, const QByteArray &block)
{
    try {
        const historyIndexFile::Day indexed = historyIndexFile::decodeDay(block);
        for (const historyIndexFile::Entry &e : indexed.entries) {
            if (!e.meta || !e.stamp.isSet())
                continue;
            Vouch v{e.name, e.stamp};
            if (stillHolds(recordsFd, day, v))
                return v;
        }
    } catch (const DecodeError &) {
        // A damaged block: the folder is read instead.
    }
    return std::nullopt;
}

// The record that last showed each day of one records folder as practised,
// so that a calendar shown again, or moved to another month, checks one
// record per day of the streak instead of reading the index again. Only a
// record whose stamp had settled is kept (see FileStamp::isSettled); each is
// checked against the file system before it is believed.
class StreakMemo {
public:
    std::optional<Vouch> find(const QString &records, const QString &day) const
    {
        const QMutexLocker lock(&m_mutex);
        if (records != m_records)
            return std::nullopt;
        const auto it = m_days.constFind(day);
        if (it == m_days.cend())
            return std::nullopt;
        return *it;
    }
    // Keeps what this streak found, replacing what was kept of another folder.
    void keep(const QString &records, QHash<QString, Vouch> found, const QStringList &gone)
    {
        const QMutexLocker lock(&m_mutex);
        if (records != m_records) {
            m_records = records;
            m_days.clear();
        }
        for (const QString &day : gone)
            m_days.remove(day);
        for (auto it = found.begin(); it != found.end(); ++it)
            m_days.insert(it.key(), std::move(it.value()));
    }

private:
    mutable QMutex m_mutex;
    QString m_records;
    QHash<QString, Vouch> m_days;
};

StreakMemo &streakMemo()
{
    static StreakMemo memo;
    return memo;
}
} // namespace

int HistoryStore::streak(const QDateTime &today) const
{
    QDate cursor = today.toTimeZone(m_zone).date();
    if (!cursor.isValid())
        return 0;
    // One handle on the records folder serves the listing and every look-up
    // of the days, so a streak of years costs no path walk from the root per
    // day.
    const QString records = recordsDirectory();
    const files::Descriptor folder(::open(QFile::encodeName(records).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return 0;

    // A practice day is one the calendar shows an attempt on: a day whose
    // folders hold only takes a crash cut short, or only records without a
    // readable "meta.json" (a crash during the first write), is none, so the
    // streak never counts a day the calendar shows empty. Each day is asked,
    // in turn, of the record that showed it last time, of the index (only
    // read, never written here: the listings bring it up to date) and of its
    // folder.
    StreakMemo &memo = streakMemo();
    std::optional<historyIndexFile::Blocks> known;
    QHash<QString, Vouch> found;
    QStringList gone;
    const qint64 now = files::nowNs();
    const auto practised = [&](const QDate &d) {
        const QString name = d.toString(Qt::ISODate);
        const QByteArray day = QFile::encodeName(name);
        if (const std::optional<Vouch> kept = memo.find(records, name); kept && stillHolds(folder.get(), day, *kept))
            return true;
        // No day folder (the usual end of a streak) needs no index.
        struct stat st {};
        std::optional<Vouch> v;
        if (::fstatat(folder.get(), day.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            if (!known)
                known = historyIndexFile::read(records);
            if (const auto it = known->constFind(name); it != known->cend())
                v = indexedRecord(folder.get(), day, *it);
            if (!v)
                v = readFirstRecord(folder.get(), day);
        }
        if (v && v->stamp.isSettled(now))
            found.insert(name, *v);
        else
            gone.append(name);
        return v.has_value();
    };
    if (!practised(cursor))
        cursor = cursor.addDays(-1);
    int n = 0;
    while (cursor.isValid() && practised(cursor)) {
        ++n;
        cursor = cursor.addDays(-1);
    }
    if (!found.isEmpty() || !gone.isEmpty())
        memo.keep(records, std::move(found), gone);
    return n;
}

} // namespace lark
