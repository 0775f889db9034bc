#include "storage/UnfinishedTakes.h"

#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioLevel.h"
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "storage/HistoryStore.h"
#include "util/FileOps.h"
#include "util/LarkError.h"
#include "util/ThreadPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(lcUnfinished, "voxlark.unfinished")

const QString kMetaFile = QStringLiteral("meta.json");
const QString kAudioFile = QStringLiteral("audio.m4a");
const QString kTranscriptFile = QStringLiteral("transcript.txt");
const QString kScoresFile = QStringLiteral("scores.json");

enum class TakeFate { complete, keep, remove };

// What survived of a take's recording.
struct AudioFound {
    enum class Kind {
        // No file, or none of the sound reached it.
        none,
        // Readable, but silence all through: nothing the learner said.
        silent,
        speech,
        // Something reached the disk that cannot be read; kept to be safe.
        unreadable,
    };
    Kind kind = Kind::none;
    double seconds = 0;
    // The writer never finished it: whatever "meta.json" says of the take,
    // its recording is not whole.
    bool cutShort = false;
};

// A stretch whose display level is 0 (-60 dBFS and below) is silence, as
// the level meter shows it.
AudioFound measure(const QString &path)
{
    std::int64_t samples = 0;
    float loudest = 0;
    AudioFileReader::read(path, 0.1, [&](std::vector<float> chunk) {
        samples += std::int64_t(chunk.size());
        loudest = std::max(loudest, AudioLevel::normalized(chunk));
    });
    if (samples == 0)
        return {};
    return {loudest > 0 ? AudioFound::Kind::speech : AudioFound::Kind::silent, double(samples) / 16000.0};
}

// Looks at the recording of a marked folder; one cut short while it was
// written is first made an ordinary file.
AudioFound examineAudio(const QString &directory)
{
    const QString path = directory + QLatin1Char('/') + kAudioFile;
    // What a start killed while it rewrote the file left beside it: the file
    // itself is still the one it rewrote.
    QFile::remove(AudioFileWriter::rewritePath(path));
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return {info.exists() || info.isSymLink() ? AudioFound::Kind::unreadable : AudioFound::Kind::none, 0};
    if (!AudioFileWriter::holdsSound(path))
        return {};
    const bool cutShort = AudioFileWriter::isFragmented(path);
    try {
        if (cutShort)
            AudioFileWriter::makeOrdinary(path);
        AudioFound found = measure(path);
        found.cutShort = cutShort;
        return found;
    } catch (const LarkError &e) {
        qCWarning(lcUnfinished) << "recording of an unfinished take cannot be read:" << path << e.message();
        return {AudioFound::Kind::unreadable, 0, cutShort};
    }
}

// Whether the folder holds anything the learner made: sound of theirs that
// reached the disk, or any file beyond the first "meta.json", the markers and
// the recording (a transcript, notes, scores, or a file nobody here knows,
// which is kept to be safe).
bool holdsLearnersWork(const AudioFound &audio, const QStringList &names)
{
    if (audio.kind == AudioFound::Kind::speech || audio.kind == AudioFound::Kind::unreadable)
        return true;
    for (const QString &name : names) {
        if (name == HistoryStore::unfinishedMarker || name == UnfinishedTakes::reportedMarker || name == kMetaFile
            || name == kAudioFile)
            continue;
        return true;
    }
    return false;
}

bool isWholeAudio(const QString &path)
{
    try {
        // A take cut short has no index at the end of its file and does not
        // open; a finished one does.
        return AudioFileReader::check(path);
    } catch (const std::exception &) {
        return false;
    }
}

bool isPlainFileIn(const QString &directory, const QString &name)
{
    const QFileInfo info(directory + QLatin1Char('/') + name);
    return info.isFile() && !info.isSymLink();
}

// Whether the take was saved whole but for the marker: every session writes
// "meta.json" with the recorded duration last, after the take's other files,
// so such a "meta.json" vouches for them; and the page that opens the
// attempt finds what it needs.
bool isWholeTake(const QString &directory, const std::optional<RecordMeta> &meta)
{
    if (!meta || !(meta->durationSeconds > 0))
        return false;
    if (!isPlainFileIn(directory, kAudioFile) || !isWholeAudio(directory + QLatin1Char('/') + kAudioFile))
        return false;
    switch (meta->module) {
    case ModuleKind::readAloud:
        return meta->source && isPlainFileIn(directory, kScoresFile) && isPlainFileIn(directory, kTranscriptFile);
    case ModuleKind::retell: return meta->source && isPlainFileIn(directory, kTranscriptFile);
    case ModuleKind::diary: return isPlainFileIn(directory, kTranscriptFile);
    }
    return false;
}

std::optional<RecordMeta> metaOf(const QString &directory)
{
    const std::optional<QByteArray> bytes = files::readAll(directory + QLatin1Char('/') + kMetaFile);
    if (!bytes)
        return std::nullopt;
    try {
        return RecordMeta::decode(*bytes);
    } catch (const LarkError &) {
        return std::nullopt;
    }
}

// The record folders of a day that carry the marker but not yet the note
// that they were named, sorted. Every start looks through every day, so one
// handle on the day serves the test of all its folders.
QStringList markedFolders(const QString &dayPath)
{
    QStringList marked;
    DIR *day = ::opendir(QFile::encodeName(dayPath).constData());
    if (!day)
        return marked;
    const int fd = ::dirfd(day);
    const QByteArray marker = '/' + QFile::encodeName(HistoryStore::unfinishedMarker);
    const QByteArray reported = '/' + QFile::encodeName(UnfinishedTakes::reportedMarker);
    struct stat st {};
    while (const dirent *e = ::readdir(day)) {
        if (e->d_name[0] == '.')
            continue;
        const QByteArray name(e->d_name);
        if (::fstatat(fd, (name + marker).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && ::fstatat(fd, (name + reported).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            marked.append(QFile::decodeName(name));
    }
    ::closedir(day);
    marked.sort();
    return marked;
}

TakeFate fateOf(const QString &directory, const AudioFound &audio, const QStringList &names,
                const std::optional<RecordMeta> &meta)
{
    if (!holdsLearnersWork(audio, names))
        return TakeFate::remove;
    return !audio.cutShort && isWholeTake(directory, meta) ? TakeFate::complete : TakeFate::keep;
}

} // namespace

const QString UnfinishedTakes::reportedMarker = QStringLiteral(".unfinished-reported");
const QString UnfinishedTakes::noticeTitle = QStringLiteral("找到未存进历史记录的录音");

UnfinishedTakes::Result &UnfinishedTakes::Result::operator+=(const Result &other)
{
    completed += other.completed;
    kept += other.kept;
    removed += other.removed;
    keptAudioSeconds.insert(other.keptAudioSeconds);
    return *this;
}

UnfinishedTakes::Result UnfinishedTakes::recover(const QString &userFolder)
{
    Result result;
    const HistoryStore store(userFolder);
    const QString records = userFolder + QStringLiteral("/records");
    const QStringList days = store.allDays();
    const auto scanDay = [&records](const QString &day) { return markedFolders(records + QLatin1Char('/') + day); };
    // The test of every record folder is what a start pays for; the days are
    // spread over the pool the store reads days with. Marked folders are
    // rare, and handled one by one below.
    QThreadPool *pool = pools::fanOut();
    const QList<QStringList> marked = days.size() < 2 || pool->contains(QThread::currentThread())
        ? [&] {
              QList<QStringList> lists;
              for (const QString &day : days)
                  lists.append(scanDay(day));
              return lists;
          }()
        : QtConcurrent::blockingMapped<QList<QStringList>>(pool, days, scanDay);
    for (qsizetype d = 0; d < days.size(); ++d) {
        const QString dayPath = records + QLatin1Char('/') + days.at(d);
        for (const QString &name : marked.at(d)) {
            const QString directory = dayPath + QLatin1Char('/') + name;
            const AudioFound audio = examineAudio(directory);
            const std::optional<QStringList> names = files::list(directory);
            if (!names)
                continue;
            const std::optional<RecordMeta> meta = metaOf(directory);
            const RecordEntry entry(meta.value_or(RecordMeta(name, ModuleKind::readAloud, QDateTime())), directory);
            TakeFate fate = fateOf(directory, audio, *names, meta);
            try {
                if (fate == TakeFate::complete) {
                    store.finishTake(entry);
                    result.completed.append(directory);
                    continue;
                }
                if (fate == TakeFate::remove) {
                    store.remove(entry);
                    result.removed.append(directory);
                    continue;
                }
            } catch (const LarkError &e) {
                qCWarning(lcUnfinished) << "unfinished take left as it is:" << directory << e.message();
                fate = TakeFate::keep;
            }
            try {
                files::writeAtomically(directory + QLatin1Char('/') + reportedMarker, QByteArray());
            } catch (const LarkError &e) {
                // Named again at the next start; nothing is lost by that.
                qCWarning(lcUnfinished) << "unfinished take not marked as named:" << directory << e.message();
            }
            result.kept.append(directory);
            if (audio.kind == AudioFound::Kind::unreadable)
                result.keptAudioSeconds.insert(directory, std::nullopt);
            else if (audio.kind != AudioFound::Kind::none)
                result.keptAudioSeconds.insert(directory, audio.seconds);
        }
    }
    return result;
}

namespace {

// Beside a named folder: how much of its recording survived, in whole
// seconds (a recording shorter than one is not called none).
QString audioNote(const UnfinishedTakes::Result &result, const QString &folder)
{
    const auto found = result.keptAudioSeconds.constFind(folder);
    if (found == result.keptAudioSeconds.constEnd())
        return QStringLiteral("（没有录音）");
    if (!found.value())
        return QStringLiteral("（录音文件无法读取）");
    const double seconds = *found.value();
    if (seconds < 1)
        return QStringLiteral("（录音不到 1 秒）");
    return QStringLiteral("（录音 %1 秒）").arg(qint64(seconds));
}

} // namespace

std::optional<QString> UnfinishedTakes::notice(const Result &result)
{
    // A take listed now shows up in the history like any other: nothing to
    // tell. Only what the learner must fetch by hand is named.
    if (result.kept.isEmpty())
        return std::nullopt;
    QStringList lines;
    lines << QStringLiteral("上次有 %1 段录音没能完整存进历史记录（程序意外退出，或保存失败）。"
                            "录音和已经写好的文件都原样留着，没有删除。")
                 .arg(result.kept.size());
    // Each named folder under its history folder ("records"), which is
    // given once: the paths are long and alike.
    QString shownRecords;
    for (qsizetype i = 0; i < result.kept.size() && i < namedFolders; ++i) {
        const QFileInfo take(result.kept.at(i));
        const QFileInfo day(take.path());
        const QString records = day.path();
        if (records != shownRecords) {
            lines << QString() << QStringLiteral("在历史目录“%1”里：").arg(QDir::toNativeSeparators(records));
            shownRecords = records;
        }
        lines << QDir::toNativeSeparators(day.fileName() + QLatin1Char('/') + take.fileName())
                     + audioNote(result, result.kept.at(i));
    }
    if (result.kept.size() > namedFolders)
        lines << QStringLiteral("……另有 %1 个这样的文件夹，也在历史目录里，以日期命名的文件夹下。")
                     .arg(result.kept.size() - namedFolders);
    return lines.join(QLatin1Char('\n'));
}

} // namespace lark
