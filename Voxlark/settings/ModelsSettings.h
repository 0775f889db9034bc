#pragma once
// The "模型" page of the settings window: the models folder, the download
// mirrors, the local LLM section (built elsewhere and shown here), the
// installed speech models (size, reveal, delete after a confirmation) and
// the catalogue of downloadable ones (filtered by category, downloaded with
// progress, retry note and cancel). The download state lives in
// SpeechModelDownloads and the folder sizes in ModelFolderSizes, so no
// callback of a running download ever reaches a widget.
#include "audio/ASRModel.h"
#include "models/CatalogModel.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lark {

class AppState;
class CatalogModelRow;
class InstalledModelRow;
class ModelFolderSizes;
class PathRow;
class Presenter;
class SegmentedPicker;
class SettingsForm;
class SpeechModelDownloads;
class TappableHeader;

class ModelsSettings : public QWidget {
    Q_OBJECT
public:
    // The filter of the downloadable list, in picker order.
    enum class ModelCategory { all, streaming, offline, ctc };
    static const QList<ModelCategory> &categories();
    // "全部", "流式", "离线", "CTC 打分".
    static QString label(ModelCategory category);
    // Exactly the four labels; none for any other text.
    static std::optional<ModelCategory> categoryFromLabel(const QString &label);
    static bool shows(ModelCategory category, const CatalogModel &model);
    // The catalogue entries a category lists, in catalogue order.
    static QList<CatalogModel> catalogue(ModelCategory category);

    // `localLLMSection`, when given, is shown full width in its own section
    // between the mirrors and the installed models.
    // Dialogs of the page go through `presenter`, the window's own.
    ModelsSettings(AppState &app, Presenter &presenter, QWidget *localLLMSection = nullptr, QWidget *parent = nullptr);
    ~ModelsSettings() override;

    SpeechModelDownloads &downloads() { return *m_downloads; }
    ModelFolderSizes &folderSizes() { return *m_sizes; }

    PathRow *folderRow() const { return m_folder; }
    QLineEdit *mirrorField() const { return m_mirror; }
    QLineEdit *hfMirrorField() const { return m_hfMirror; }
    TappableHeader *installedHeader() const { return m_installedHeader; }
    TappableHeader *downloadableHeader() const { return m_downloadableHeader; }
    // The collapsible parts under the two headers.
    QWidget *installedSection() const { return m_installedSection; }
    QWidget *downloadableSection() const { return m_downloadableSection; }
    QLabel *installedEmptyText() const { return m_empty; }
    SegmentedPicker *categoryPicker() const { return m_picker; }
    // Installed rows in list order.
    QList<InstalledModelRow *> installedRows() const;
    CatalogModelRow *catalogueRow(const QString &name) const;
    // The rows the current category shows, in order.
    QList<CatalogModelRow *> shownCatalogueRows() const;
    ModelCategory category() const { return m_category; }
    // The model whose deletion awaits the user's answer.
    const std::optional<ASRModel> &pendingDelete() const { return m_pendingDelete; }

    // How a folder is shown in the file manager; tests record it instead.
    void setRevealer(std::function<void(const QString &)> reveal) { m_reveal = std::move(reveal); }

private:
    void buildStorage(SettingsForm *form);
    void buildMirrors(SettingsForm *form);
    void buildInstalled(SettingsForm *form);
    void buildDownloadable(SettingsForm *form);

    void syncFolder();
    void syncMirrors();
    void syncInstalled();
    void syncRemovable();
    void syncSizes();
    void syncCatalogue();
    void syncCategory();
    void syncProgress();
    void syncNote();
    void askToRemove(const ASRModel &model);

    AppState &m_app;
    Presenter &m_presenter;
    SpeechModelDownloads *m_downloads;
    ModelFolderSizes *m_sizes;
    std::function<void(const QString &)> m_reveal;
    ModelCategory m_category = ModelCategory::all;
    std::optional<ASRModel> m_pendingDelete;

    PathRow *m_folder = nullptr;
    QLineEdit *m_mirror = nullptr;
    QLineEdit *m_hfMirror = nullptr;
    TappableHeader *m_installedHeader = nullptr;
    TappableHeader *m_downloadableHeader = nullptr;
    QWidget *m_installedSection = nullptr;
    QWidget *m_downloadableSection = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_installedRows = nullptr;
    QHash<QString, InstalledModelRow *> m_installedById;
    QList<InstalledModelRow *> m_installedOrder;
    SegmentedPicker *m_picker = nullptr;
    QList<CatalogModelRow *> m_catalogue;
};

} // namespace lark
