#include "state/ModelFolderSizes.h"

#include "util/ThreadPools.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <system_error>

namespace lark {

namespace fs = std::filesystem;

ModelFolderSizes::ModelFolderSizes(QObject *parent, Compute compute) : Observable(parent), m_compute(std::move(compute))
{}

ModelFolderSizes::~ModelFolderSizes()
{
    *m_alive = false;
}

std::optional<qint64> ModelFolderSizes::size(const QString &folder) const
{
    const auto it = m_sizes.constFind(folder);
    if (it == m_sizes.cend())
        return std::nullopt;
    return *it;
}

void ModelFolderSizes::load(const QList<ASRModel> &models)
{
    assertMainThread();
    Folders folders;
    QStringList key;
    for (const ASRModel &m : models) {
        folders.append({m.id(), m.directory});
        key.append(m.id());
    }
    if (m_hasKey && key == m_key)
        return;
    m_key = key;
    m_hasKey = true;
    const quint64 generation = ++m_generation;
    ++m_running;
    m_loadingCurrent = true;

    // Watched by a watcher of its own that deletes itself; the work touches
    // nothing of this object.
    auto *watcher = new QFutureWatcher<QHash<QString, qint64>>;
    const std::shared_ptr<bool> alive = m_alive;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, alive, generation] {
        watcher->deleteLater();
        if (!*alive)
            return;
        --m_running;
        if (generation != m_generation)
            return; // the list changed meanwhile: a newer result is coming
        m_loadingCurrent = false;
        QHash<QString, qint64> result;
        if (watcher->future().resultCount() > 0)
            result = watcher->future().result();
        assign(m_sizes, std::move(result), Field::Sizes);
    });
    watcher->setFuture(QtConcurrent::run(pools::background(), m_compute, folders));
}

QHash<QString, qint64> ModelFolderSizes::directorySizes(const Folders &folders)
{
    QHash<QString, qint64> out;
    for (const auto &[key, folder] : folders)
        out.insert(key, directorySize(folder));
    return out;
}

qint64 ModelFolderSizes::directorySize(const QString &folder)
{
    std::error_code ec;
    // The folder itself may be reached through a link (as the scan found
    // it); what lies below it is walked without following any.
    fs::recursive_directory_iterator it(fs::path(folder.toStdString()), fs::directory_options::skip_permission_denied,
                                        ec);
    if (ec)
        return 0;
    qint64 total = 0;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        std::error_code entryError;
        const fs::file_status status = it->symlink_status(entryError);
        if (!entryError && fs::is_regular_file(status)) {
            const std::uintmax_t bytes = it->file_size(entryError);
            if (!entryError)
                total += qint64(bytes);
        }
        it.increment(ec);
        if (ec)
            break; // what could not be read counts nothing
    }
    return total;
}

} // namespace lark
