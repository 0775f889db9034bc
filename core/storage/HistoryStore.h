#pragma once
// One user's practice attempts on disk: records/<day>/<time>_<module>[-n], one
// folder per attempt holding its "meta.json" and the attempt's other files.
// The store holds no data in memory and takes no lock; callers make one for
// the operation at hand over the user's data folder and the user's time zone.
// Reads of more than one day go through the history's index, a derived file
// in the records folder that every such read checks against the record
// folders (storage/HistoryIndexFile.h): the answer is always what the folders hold.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "util/LarkError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace lark {

class HistoryStore final {
public:
    // Touches no file. The zone decides the day an attempt belongs to and the
    // names of its folders.
    explicit HistoryStore(QString root, QTimeZone timeZone = QTimeZone::systemTimeZone());

    const QString &root() const { return m_root; }
    const QTimeZone &timeZone() const { return m_zone; }

    // records/<day> under the root, for the day of the date.
    QString dayDirectory(const QDateTime &date) const;
    // "yyyy-MM-dd" and "yyyy-MM-dd'T'HH-mm-ss" of the date in the zone.
    static QString dayString(const QDateTime &date, const QTimeZone &zone);
    static QString timeString(const QDateTime &date, const QTimeZone &zone);
    // Whether a name is a day string: "yyyy-MM-dd" in ASCII digits naming a
    // real date. Only such folders under "records" are days of the history;
    // anything else there (a copy "2026-12-09.bak", a stray file) is left
    // alone by every listing, count and streak.
    static bool isDayName(const QString &name);

    // Makes a new record folder and its first "meta.json". FileError when the
    // folder cannot be made or the file cannot be written (the empty folder
    // then stays).
    RecordEntry create(ModuleKind module, const QDateTime &date,
                       const std::optional<QString> &parentID = std::nullopt) const;

    // A record folder for a take about to be recorded: create() plus a
    // hidden marker that keeps it out of every listing until finishTake().
    // A take cut short by a crash or a power cut thus never shows up as a
    // half-written attempt.
    RecordEntry beginTake(ModuleKind module, const QDateTime &date,
                          const std::optional<QString> &parentID = std::nullopt) const;
    // Lists the take's record from now on (removes the marker; FileError
    // when it cannot).
    void finishTake(const RecordEntry &entry) const;
    // The marker's file name inside a record folder.
    static const QString unfinishedMarker;
    // The folder of the records inside a user's data folder.
    static const QString recordsFolder;

    // Writes "meta.json" into a record folder, atomically. EncodeError or
    // FileError; an earlier file stays intact.
    void save(const RecordMeta &meta, const QString &directory) const;
    // Writes a JSON file of that name into the entry's folder, atomically.
    void save(const QJsonObject &value, const QString &name, const RecordEntry &entry) const;
    void save(const QJsonArray &value, const QString &name, const RecordEntry &entry) const;
    // Writes a UTF-8 text file, atomically.
    void saveText(const QString &text, const QString &name, const RecordEntry &entry) const;

    // The JSON value (object or array) of a file; none when it is missing or
    // unreadable.
    std::optional<QJsonValue> loadJson(const QString &name, const RecordEntry &entry) const;
    // A JSON file decoded by the given function (which throws a LarkError on
    // bad data); none when missing, unreadable or undecodable.
    template <class Decode>
    auto load(const QString &name, const RecordEntry &entry, Decode decode) const
        -> std::optional<decltype(decode(QJsonValue()))>
    {
        const std::optional<QJsonValue> value = loadJson(name, entry);
        if (!value)
            return std::nullopt;
        try {
            return decode(*value);
        } catch (const LarkError &) {
            return std::nullopt;
        }
    }
    // A UTF-8 text file; none when missing, unreadable or not UTF-8.
    std::optional<QString> loadText(const QString &name, const RecordEntry &entry) const;

    // Removes the record folder (FileError on failure, also when the entry is
    // not a record folder of this store), then, as a best-effort clean-up, its
    // day folder when nothing visible is left in it.
    void remove(const RecordEntry &entry) const;

    // The readable records of the day of the date, oldest first.
    QList<RecordEntry> records(const QDateTime &on) const;
    // The readable records of every day from the day of `from` to the day of
    // `to`, keyed by day string; days without readable records have no key.
    QMap<QString, QList<RecordEntry>> records(const QDateTime &from, const QDateTime &to) const;
    // Every attempt of the module on the text with that article key, newest first.
    QList<RecordEntry> records(ModuleKind module, const QString &articleKey) const;
    // Every spoken-practice attempt with that comparison key, newest first.
    QList<RecordEntry> diaryRecords(const QString &compareKey) const;

    // Rewrites "bank:" + collection UUID (+ "/" + item) links to "bank:#" +
    // the passage's content hash; gives how many records were rewritten.
    int migrateLegacyBankLinks() const;

    // The names of the day folders, ascending (day strings only).
    QStringList allDays() const;
    // Consecutive practice days ending today or yesterday.
    int streak(const QDateTime &today) const;

private:
    QString recordsDirectory() const;
    // Makes a new record folder for an attempt of the module at the date,
    // under a name nothing else has; gives its path.
    QString makeRecordFolder(ModuleKind module, const QDateTime &date) const;
    QString fileIn(const RecordEntry &entry, const QString &name) const;
    using RecordFilter = std::function<bool(const RecordMeta &)>;
    // A day folder read directly, without the index.
    QList<RecordEntry> readDay(const QString &dayPath) const;
    // The day folders from the day of one date to that of another, and the
    // range's first and last day strings.
    struct DayRange {
        QStringList days;
        QString lo;
        QString hi;
    };
    DayRange daysBetween(const QDateTime &from, const QDateTime &to) const;
    // The records of each day of the range, read through the history's index
    // (storage/HistoryIndexFile.h), which is brought up to date.
    QList<QList<RecordEntry>> readDays(const DayRange &range, const RecordFilter &keep) const;
    QList<RecordEntry> allRecords(const RecordFilter &keep) const;

    QString m_root;
    QTimeZone m_zone;
};

} // namespace lark
