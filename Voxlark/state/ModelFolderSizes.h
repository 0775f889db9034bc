#pragma once
// The sizes of the installed speech models' folders, added up off the GUI
// thread. Each computation is keyed by the list of folder paths it was asked
// for; a result for a list that has since been replaced is dropped, so a late
// result never overwrites a newer one. Lives on the GUI thread.
#include "audio/ASRModel.h"
#include "state/Observable.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class ModelFolderSizes : public Observable {
    Q_OBJECT

public:
    enum class Field { Sizes };

    // (key, folder) pairs in, key → bytes out.
    using Folders = QList<QPair<QString, QString>>;
    using Compute = std::function<QHash<QString, qint64>(const Folders &)>;

    // `compute` runs on a pool thread; tests may pass their own.
    explicit ModelFolderSizes(QObject *parent = nullptr, Compute compute = &ModelFolderSizes::directorySizes);
    ~ModelFolderSizes() override;

    // Size in bytes of each folder of the last finished computation, keyed by
    // the folder's path.
    const QHash<QString, qint64> &sizes() const { return m_sizes; }
    std::optional<qint64> size(const QString &folder) const;
    // Whether a computation for the current list is still running.
    bool isLoading() const { return m_running > 0 && m_loadingCurrent; }
    // Whether no computation at all (also a superseded one) is running.
    bool isIdle() const { return m_running == 0; }

    // Computes the sizes of these models' folders unless the current list is
    // already these folders. The old sizes stay until the result replaces
    // them as a whole.
    void load(const QList<ASRModel> &models);

    // For each pair in order: the logical size of every file below the folder
    // (hidden ones included), symbolic links counted as nothing and never
    // followed; a folder that cannot be read counts 0. A later pair with the
    // same key replaces the earlier value.
    static QHash<QString, qint64> directorySizes(const Folders &folders);
    static qint64 directorySize(const QString &folder);

private:
    Compute m_compute;
    QStringList m_key;
    bool m_hasKey = false;
    quint64 m_generation = 0;
    int m_running = 0;
    bool m_loadingCurrent = false;
    QHash<QString, qint64> m_sizes;
    // Shared with the watchers, so a late result finds this object gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lark
