#include "sessions/TakeFiles.h"

#include "util/ErrorText.h"
#include "util/FileOps.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace lark {

UnsavedTake::~UnsavedTake()
{
    settle();
}

void UnsavedTake::hold(const HistoryStore &store, const RecordEntry &entry, Save save)
{
    if (m_held)
        settle();
    m_held.emplace(Held{store, entry, std::move(save)});
}

bool UnsavedTake::holds(const QString &directory) const
{
    return m_held && m_held->entry.directory == directory;
}

void UnsavedTake::complete()
{
    if (!m_held)
        return;
    m_held->save();
    m_held.reset();
}

UnsavedTake::Settled UnsavedTake::settle()
{
    if (!m_held)
        return {};
    Held held = std::move(*m_held);
    m_held.reset();
    try {
        held.save();
        return {Settled::Kind::saved, held.entry.directory, QString()};
    } catch (const std::exception &) {
        // The folder holds the learner's recording and what was written of
        // the take: it stays, hidden by its marker, for the start-up check
        // of unfinished takes to find.
        return {Settled::Kind::left, held.entry.directory, errorText(std::current_exception())};
    }
}

void replaceTranscript(const HistoryStore &store, const RecordEntry &entry, const QString &text, const RecordMeta &meta)
{
    const QString path = QDir(entry.directory).filePath(takeTranscriptFile);
    const std::optional<QByteArray> before = files::readAll(path);
    store.saveText(text, takeTranscriptFile, entry);
    try {
        store.save(meta, entry.directory);
    } catch (const std::exception &) {
        try {
            if (before)
                files::writeAtomically(path, *before);
            else
                files::removeAll(path);
        } catch (const std::exception &) {
            // The new transcript stays; the caller reads back what is there.
        }
        throw;
    }
}

std::optional<QString> transcriptOnDisk(const HistoryStore &store, const RecordEntry &entry)
{
    return store.loadText(takeTranscriptFile, entry);
}

} // namespace lark
