#include "config/UnfinishedTakes.h"

#include "audio/AudioFileReader.h"
#include "config/HistoryStore.h"
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "util/FileOps.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(lcUnfinished, "voxlark.unfinished")

const QString kMetaFile = QStringLiteral("meta.json");
const QString kAudioFile = QStringLiteral("audio.m4a");
const QString kTranscriptFile = QStringLiteral("transcript.txt");
const QString kScoresFile = QStringLiteral("scores.json");

enum class TakeFate { complete, keep, remove };

// Whether the folder holds anything the learner made: audio that reached the
// disk, or any file beyond the first "meta.json" and the markers (a
// transcript, notes, scores, or a file nobody here knows, which is kept to be
// safe).
bool holdsLearnersWork(const QString &directory, const QStringList &names)
{
    for (const QString &name : names) {
        if (name == HistoryStore::unfinishedMarker || name == UnfinishedTakes::reportedMarker || name == kMetaFile)
            continue;
        if (name == kAudioFile) {
            // A take cut short before the encoder's first flush leaves an
            // empty file: no sound of the learner's reached the disk.
            const QFileInfo audio(directory + QLatin1Char('/') + name);
            if (audio.isFile() && !audio.isSymLink() && audio.size() == 0)
                continue;
        }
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
    case ModuleKind::retell:
        return meta->source && isPlainFileIn(directory, kTranscriptFile);
    case ModuleKind::diary:
        return isPlainFileIn(directory, kTranscriptFile);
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

TakeFate fateOf(const QString &directory, const QStringList &names, const std::optional<RecordMeta> &meta)
{
    if (!holdsLearnersWork(directory, names))
        return TakeFate::remove;
    return isWholeTake(directory, meta) ? TakeFate::complete : TakeFate::keep;
}

} // namespace

const QString UnfinishedTakes::reportedMarker = QStringLiteral(".unfinished-reported");

UnfinishedTakes::Result &UnfinishedTakes::Result::operator+=(const Result &other)
{
    completed += other.completed;
    kept += other.kept;
    removed += other.removed;
    return *this;
}

UnfinishedTakes::Result UnfinishedTakes::recover(const QString &userFolder)
{
    Result result;
    const HistoryStore store(userFolder);
    const QString records = userFolder + QStringLiteral("/records");
    for (const QString &day : store.allDays()) {
        const QString dayPath = records + QLatin1Char('/') + day;
        for (const QString &name : files::visibleNames(dayPath)) {
            const QString directory = dayPath + QLatin1Char('/') + name;
            if (!files::exists(directory + QLatin1Char('/') + HistoryStore::unfinishedMarker)
                || files::exists(directory + QLatin1Char('/') + reportedMarker))
                continue;
            const std::optional<QStringList> names = files::list(directory);
            if (!names)
                continue;
            const std::optional<RecordMeta> meta = metaOf(directory);
            const RecordEntry entry(meta.value_or(RecordMeta(name, ModuleKind::readAloud, QDateTime())), directory);
            TakeFate fate = fateOf(directory, *names, meta);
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
        }
    }
    return result;
}

std::optional<QString> UnfinishedTakes::notice(const Result &result)
{
    // A take listed now shows up in the history like any other: nothing to
    // tell. Only what the learner must fetch by hand is named.
    if (result.kept.isEmpty())
        return std::nullopt;
    QStringList lines;
    lines << QStringLiteral("上次有 %1 段录音没能完整存进历史记录（程序意外退出，或保存失败）。"
                            "录音和已经写好的文件都原样留着，没有删除，在这些文件夹里：")
                 .arg(result.kept.size());
    for (qsizetype i = 0; i < result.kept.size() && i < namedFolders; ++i)
        lines << QDir::toNativeSeparators(result.kept.at(i));
    if (result.kept.size() > namedFolders)
        lines << QStringLiteral("……另有 %1 个文件夹，与上面的在同一个历史目录下。").arg(result.kept.size() - namedFolders);
    return lines.join(QLatin1Char('\n'));
}

} // namespace lark
