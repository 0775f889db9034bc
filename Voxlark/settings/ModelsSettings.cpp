/*
 * Builds the page once, then keeps it in step with three observed sources: AppState,
 * SpeechModelDownloads and ModelFolderSizes. Downloads, removals and edited mirrors go to
 * m_downloads or the config, and the rows and fields follow when an observer runs the matching
 * sync method. Catalogue rows are made once and filtered by visibility, while installed rows are
 * matched by id against each new model list. The sync methods use the widgets without null checks,
 * so the build methods have to run first. A deletion passes through askToRemove, which waits for
 * the presenter's answer.
 */
#include "settings/ModelsSettings.h"

#include "settings/CatalogModelRow.h"
#include "settings/InstalledModelRow.h"
#include "settings/PathRow.h"
#include "settings/SettingsForm.h"
#include "settings/TappableHeader.h"
#include "state/AppState.h"
#include "state/ModelFolderSizes.h"
#include "state/Presenter.h"
#include "state/SpeechModelDownloads.h"
#include "widgets/FileReveal.h"
#include "widgets/FollowField.h"
#include "widgets/SegmentedPicker.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace lark {

namespace {

QString installedTitle(qsizetype count)
{
    return QStringLiteral("已安装（") + QString::number(count) + QStringLiteral("）");
}

} // namespace

// --- categories

const QList<ModelsSettings::ModelCategory> &ModelsSettings::categories()
{
    // This order is also the meaning of the picker's index: the options are made from this list
    // and a chosen index is looked up in it, so 2 stands for offline in both.
    static const QList<ModelCategory> all = {ModelCategory::all, ModelCategory::streaming, ModelCategory::offline,
                                             ModelCategory::ctc};
    return all;
}

QString ModelsSettings::label(ModelCategory category)
{
    switch (category) {
    case ModelCategory::all: return QStringLiteral("全部");
    case ModelCategory::streaming: return QStringLiteral("流式");
    case ModelCategory::offline: return QStringLiteral("离线");
    case ModelCategory::ctc: return QStringLiteral("CTC 打分");
    }
    // Reached only by a value outside the enum. With no default case above, the compiler can warn
    // when a new category has no label.
    return {};
}

std::optional<ModelsSettings::ModelCategory> ModelsSettings::categoryFromLabel(const QString &text)
{
    // Searches the texts label() produces, so the two functions stay inverse to each other when a
    // label changes.
    for (ModelCategory c : categories())
        if (label(c) == text)
            return c;
    return std::nullopt;
}

bool ModelsSettings::shows(ModelCategory category, const CatalogModel &model)
{
    switch (category) {
    case ModelCategory::all: return true;
    case ModelCategory::streaming: return asrModelKind::isStreaming(model.kind);
    case ModelCategory::offline: return asrModelKind::isOffline(model.kind);
    case ModelCategory::ctc:
        // The model the CTC posterior scoring of read-aloud needs; a
        // streaming CTC model is no substitute.
        return model.kind == ASRModelKind::fireRedAsrCtc;
    }
    return false;
}

QList<CatalogModel> ModelsSettings::catalogue(ModelCategory category)
{
    QList<CatalogModel> out;
    // The same test decides which rows the page shows, so this list and shownCatalogueRows agree
    // for one category.
    for (const CatalogModel &m : ModelCatalog::recommended())
        if (shows(category, m))
            out.append(m);
    return out;
}

// --- page

ModelsSettings::ModelsSettings(AppState &app, Presenter &presenter, QWidget *localLLMSection, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_downloads(new SpeechModelDownloads(app, this)),
      m_sizes(new ModelFolderSizes(this)), m_reveal([](const QString &path) { FileReveal::reveal(path); })
{
    setObjectName(QStringLiteral("modelsSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    // The order of these calls is the order of the sections from top to bottom. They all come
    // before the observers and the first sync calls, which use the widgets made here.
    buildStorage(form);
    buildMirrors(form);
    // Without a section widget the title is left out too, so no empty section appears.
    if (localLLMSection) {
        QFormLayout *rows = form->addSection(QStringLiteral("本地 LLM（离线）"));
        // A name set by the caller is kept; the default is for a widget that has none.
        localLLMSection->setObjectName(localLLMSection->objectName().isEmpty() ? QStringLiteral("localLLMSection")
                                                                               : localLLMSection->objectName());
        rows->addRow(localLLMSection);
    }
    buildInstalled(form);
    buildDownloadable(form);

    // The fields that do not matter to this page are listed by name instead of under a default, so
    // the compiler can point here when a field is added.
    observe(&app, this, [this](AppState::Field field) {
        switch (field) {
        case AppState::Field::Config:
            syncFolder();
            syncMirrors();
            syncRemovable();
            break;
        case AppState::Field::AvailableModels: syncInstalled(); break;
        // Being busy can change the answer of canRemove but not the list, so the rows stay and
        // only their removable state is asked again.
        case AppState::Field::IsBusy: syncRemovable(); break;
        case AppState::Field::Selection:
        case AppState::Field::HistoryRevision:
        case AppState::Field::LastError:
        case AppState::Field::PendingRetell:
        case AppState::Field::PendingHistoryID:
        case AppState::Field::Notices: break;
        }
    });
    observe(m_downloads, this, [this](SpeechModelDownloads::Field field) {
        switch (field) {
        // Runs when a download starts and when it ends. At the start the row gets its downloading
        // state first, then progress and note; at the end syncProgress returns early and syncNote
        // clears the notes.
        case SpeechModelDownloads::Field::Downloading:
            syncCatalogue();
            syncProgress();
            syncNote();
            break;
        case SpeechModelDownloads::Field::Progress: syncProgress(); break;
        case SpeechModelDownloads::Field::RetryNote: syncNote(); break;
        }
    });
    // Sizes can arrive after the rows are made, so they are filled in again on each report.
    observe(m_sizes, this, [this] { syncSizes(); });

    // First fill, since the observers report later changes. Sizes, removable state and catalogue
    // states are not called here because syncInstalled ends with them.
    syncFolder();
    syncMirrors();
    syncInstalled();
    syncCategory();
}

ModelsSettings::~ModelsSettings() = default;

void ModelsSettings::buildStorage(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("存储"));
    m_folder = new PathRow(m_app, m_presenter);
    m_folder->setObjectName(QStringLiteral("modelsFolderRow"));
    rows->addRow(QStringLiteral("ASR 模型目录"), m_folder);
    connect(m_folder, &PathRow::picked, this,
            [this](const QString &folder) { m_downloads->chooseModelsFolder(folder); });
    // nullopt drops the chosen folder, as opposed to picking a path; syncFolder tells the two
    // apart by has_value().
    connect(m_folder, &PathRow::resetRequested, this, [this] { m_downloads->chooseModelsFolder(std::nullopt); });
}

void ModelsSettings::buildMirrors(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("下载源"));
    m_mirror = new QLineEdit;
    m_mirror->setObjectName(QStringLiteral("downloadMirror"));
    m_mirror->setPlaceholderText(QStringLiteral("https://ghproxy.net/"));
    m_hfMirror = new QLineEdit;
    m_hfMirror->setObjectName(QStringLiteral("hfMirror"));
    m_hfMirror->setPlaceholderText(QStringLiteral("https://hf-mirror.com"));
    rows->addRow(QStringLiteral("GitHub 加速前缀（可选）"), m_mirror);
    rows->addRow(QStringLiteral("Hugging Face 镜像（可选）"), m_hfMirror);
    rows->addRow(SettingsForm::caption(QStringLiteral(
        "GitHub 加速前缀用于 sherpa-onnx 发布的模型包；Hugging Face 镜像用于 X-ASR 等从 HF 逐文件下载的模型。"
        "留空则直连（也可用环境变量 HF_ENDPOINT）。")));
    // Saved as typed, untrimmed: the next download uses what is written.
    connect(m_mirror, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_app.updateConfig([&](AppConfig &c) { c.downloadMirror = text; }); });
    // For both fields textEdited reports typing only, so text that syncMirrors puts in is not
    // saved a second time.
    connect(m_hfMirror, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_app.updateConfig([&](AppConfig &c) { c.hfMirror = text; }); });
}

void ModelsSettings::buildInstalled(SettingsForm *form)
{
    // The 0 is a placeholder until the constructor calls syncInstalled, which writes the real
    // count.
    m_installedHeader = new TappableHeader(installedTitle(0));
    m_installedHeader->setObjectName(QStringLiteral("installedHeader"));
    QFormLayout *rows = form->addSection(m_installedHeader);
    // The widget that carries the section's rows. Hiding it folds them away while the header stays
    // clickable, and tests or callers reach it by this pointer.
    m_installedSection = rows->parentWidget();
    m_installedSection->setObjectName(QStringLiteral("installedSection"));
    m_empty = new QLabel(QStringLiteral("还没有安装模型，从下面下载一个。"));
    m_empty->setObjectName(QStringLiteral("installedEmpty"));
    m_empty->setWordWrap(true);
    SettingsForm::tint(m_empty, Tone::secondary);
    rows->addRow(m_empty);
    // The rows get a layout of their own, apart from the empty text, so that syncInstalled can use
    // a model's position in the list as its layout index.
    auto *list = new QWidget;
    m_installedRows = new QVBoxLayout(list);
    m_installedRows->setContentsMargins(0, 0, 0, 0);
    m_installedRows->setSpacing(4);
    rows->addRow(list);
    // Closed whenever the page is made; the open state is kept nowhere.
    m_installedSection->setVisible(false);
    connect(m_installedHeader, &TappableHeader::toggled, this,
            [this](bool open) { m_installedSection->setVisible(open); });
}

void ModelsSettings::buildDownloadable(SettingsForm *form)
{
    m_downloadableHeader = new TappableHeader(QStringLiteral("可下载"));
    m_downloadableHeader->setObjectName(QStringLiteral("downloadableHeader"));
    QFormLayout *rows = form->addSection(m_downloadableHeader);
    m_downloadableSection = rows->parentWidget();
    m_downloadableSection->setObjectName(QStringLiteral("downloadableSection"));

    // Built from categories() in order, because the handler below turns the chosen index back into
    // a category by position.
    QList<SegmentedPicker::Option> options;
    for (ModelCategory c : categories())
        options.append({label(c), QString()});
    m_picker = new SegmentedPicker(options);
    m_picker->setObjectName(QStringLiteral("categoryPicker"));
    rows->addRow(QStringLiteral("分类"), m_picker);
    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        // at() must not be called with an index outside the list, such as the -1 commonly used for
        // no choice.
        if (index < 0 || index >= categories().size())
            return;
        m_category = categories().at(index);
        syncCategory();
    });

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 4, 0, 0);
    listLayout->setSpacing(4);
    // Rows are made for the whole catalogue, whatever the category. A row that is filtered out
    // still follows its download and shows the right state when it comes back.
    for (const CatalogModel &model : ModelCatalog::recommended()) {
        auto *row = new CatalogModelRow(model);
        row->setObjectName(QStringLiteral("catalogRow"));
        listLayout->addWidget(row);
        m_catalogue.append(row);
        // The page does not touch the row here. It changes to downloading when m_downloads reports
        // the new state.
        connect(row, &CatalogModelRow::downloadRequested, this,
                [this](const CatalogModel &m) { m_downloads->download(m); });
        // Cancels the download and nothing else.
        connect(row, &CatalogModelRow::cancelRequested, this, [this] { m_downloads->cancel(); });
    }
    rows->addRow(list);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("流式模型可用于朗诵 / 复述 / 日记；离线模型（FireRedASR2、Qwen3-ASR）只用于复述和日记；"
                       "FireRedASR2 CTC 同时是朗诵「CTC 后验 GOP」打分所需的模型。下载源镜像在上方配置。")));
    // Starts folded like the installed list; the rows below it are kept up to date all the same.
    m_downloadableSection->setVisible(false);
    connect(m_downloadableHeader, &TappableHeader::toggled, this,
            [this](bool open) { m_downloadableSection->setVisible(open); });
}

QList<InstalledModelRow *> ModelsSettings::installedRows() const
{
    return m_installedOrder;
}

// Gives null for a name that is not in the catalogue, so callers have to check.
CatalogModelRow *ModelsSettings::catalogueRow(const QString &name) const
{
    for (CatalogModelRow *row : m_catalogue)
        if (row->model().name == name)
            return row;
    return nullptr;
}

// Applies the filter again instead of asking isVisible(), which would be false for every row while
// the section is folded.
QList<CatalogModelRow *> ModelsSettings::shownCatalogueRows() const
{
    QList<CatalogModelRow *> out;
    for (CatalogModelRow *row : m_catalogue)
        if (shows(m_category, row->model()))
            out.append(row);
    return out;
}

// --- following the state

void ModelsSettings::syncFolder()
{
    // The second argument is true when the config names no folder, which means the path shown is
    // the default one.
    m_folder->setFolder(m_app.modelsDirectory(), !m_app.config().modelsDirectory.has_value());
}

void ModelsSettings::syncMirrors()
{
    followField(m_mirror, m_app.config().downloadMirror);
    followField(m_hfMirror, m_app.config().hfMirror);
}

// Matches the rows to the new model list. With rows A and B and new models B and C, B is taken out
// of m_installedById and updated, C gets a new row, and A, still left in the hash, is removed. The
// rows that survive are the same objects as before.
void ModelsSettings::syncInstalled()
{
    const QList<ASRModel> &models = m_app.availableModels();
    m_installedHeader->setText(installedTitle(models.size()));
    m_empty->setVisible(models.isEmpty());

    // Rows are kept by the model's folder; only new folders get new rows.
    QHash<QString, InstalledModelRow *> kept;
    QList<InstalledModelRow *> order;
    for (const ASRModel &model : models) {
        // take() removes the entry it returns and gives null for an unknown id. What remains in
        // the hash after the loop is therefore exactly the rows whose model is gone.
        InstalledModelRow *row = m_installedById.take(model.id());
        if (row) {
            row->setModel(model);
        } else if (!kept.contains(model.id())) {
            row = new InstalledModelRow(model);
            row->setObjectName(QStringLiteral("installedRow"));
            connect(row, &InstalledModelRow::revealRequested, this, [this](const ASRModel &m) {
                if (m_reveal)
                    m_reveal(m.directory);
            });
            connect(row, &InstalledModelRow::removeRequested, this, &ModelsSettings::askToRemove);
        }
        if (!row)
            continue; // the same folder twice: one row
        kept.insert(model.id(), row);
        // The hash has no order, so the list keeps the order of the models for the layout and for
        // installedRows().
        order.append(row);
    }
    // deleteLater waits for the event loop, so a signal the row is still sending can finish.
    // Hiding it first takes it off the page at once.
    for (InstalledModelRow *gone : std::as_const(m_installedById)) {
        gone->hide();
        gone->deleteLater();
    }
    // Replaces the leftovers, whose rows are about to be deleted, so that no later call finds
    // them.
    m_installedById = kept;
    m_installedOrder = order;
    // Inserting a widget that is already in this layout moves it. Going from A, B to B, A puts B
    // at 0 and A at 1, and rows waiting for deletion end up behind the current ones.
    for (int i = 0; i < order.size(); ++i)
        m_installedRows->insertWidget(i, order.at(i));

    // Starts the sizes for the new list, then shows what is known already; later results come
    // through the observer of m_sizes.
    m_sizes->load(models);
    syncSizes();
    syncRemovable();
    // A catalogue row counts as installed by this same list, so a model that appears or disappears
    // changes its state too.
    syncCatalogue();
}

// Run again after a change of the config, the busy state or the list, so the rows do not keep an
// outdated answer.
void ModelsSettings::syncRemovable()
{
    for (InstalledModelRow *row : std::as_const(m_installedOrder))
        row->setRemovable(m_downloads->canRemove(row->model()));
}

void ModelsSettings::syncSizes()
{
    for (InstalledModelRow *row : std::as_const(m_installedOrder))
        row->setSize(m_sizes->size(row->model().id()));
}

// Derives each row's state anew from the running download and the installed list, both matched by
// model name, so no earlier state has to be undone.
void ModelsSettings::syncCatalogue()
{
    const std::optional<QString> &running = m_downloads->downloading();
    const QList<ASRModel> &installed = m_app.availableModels();
    for (CatalogModelRow *row : std::as_const(m_catalogue)) {
        const QString &name = row->model().name;
        CatalogModelRow::State state = CatalogModelRow::State::download;
        // Checked before the installed list: a model that is both running and installed shows as
        // downloading, which is the state that goes with progress and cancel.
        if (running && *running == name)
            state = CatalogModelRow::State::downloading;
        else if (std::any_of(installed.cbegin(), installed.cend(), [&](const ASRModel &m) { return m.name == name; }))
            state = CatalogModelRow::State::installed;
        // The second argument is false for every row while a download runs, not just for the
        // running one.
        row->setState(state, !running.has_value());
    }
}

void ModelsSettings::syncCategory()
{
    // After a click the picker already stands on this index, so it is set only when it differs, as
    // it may after the constructor.
    if (m_picker->current() != int(categories().indexOf(m_category)))
        m_picker->setCurrent(int(categories().indexOf(m_category)));
    // setVisible(true) does not open a folded section: a child stays unseen until its parent is
    // shown, and then this filter applies.
    for (CatalogModelRow *row : std::as_const(m_catalogue))
        row->setVisible(shows(m_category, row->model()));
}

void ModelsSettings::syncProgress()
{
    const std::optional<QString> &running = m_downloads->downloading();
    // Progress belongs to a running download; without one there is no row to give it to.
    if (!running)
        return;
    // The running name need not have a catalogue row, in which case the progress is not shown
    // here.
    if (CatalogModelRow *row = catalogueRow(*running))
        row->setProgress(m_downloads->progress());
}

void ModelsSettings::syncNote()
{
    const std::optional<QString> &running = m_downloads->downloading();
    // Goes over all rows instead of the running one, so that a note left on the row of an earlier
    // download is cleared.
    for (CatalogModelRow *row : std::as_const(m_catalogue))
        row->setRetryNote(running && *running == row->model().name ? m_downloads->retryNote() : std::nullopt);
}

void ModelsSettings::askToRemove(const ASRModel &model)
{
    // Asked again at the click, since the state may have changed after the row was last told
    // whether it is removable.
    if (!m_downloads->canRemove(model))
        return;
    // Set before ask(), so that an answer given during the call already finds it and can clear it.
    m_pendingDelete = model;
    PresenterQuestion question;
    question.message = QStringLiteral("删除模型「") + model.name + QStringLiteral("」？");
    question.informativeText = QStringLiteral("会删除这个模型的文件夹，需要时可以重新下载。");
    // The position in this list is the answer the callback gets: 0 deletes, 1 cancels. Reordering
    // the buttons means changing the test on the answer as well.
    question.buttons = {PresenterButton{QStringLiteral("删除"), PresenterButton::Role::destructive, false},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    // The question can outlive the page. The QPointer turns null when the page is destroyed, and
    // the callback then does nothing.
    QPointer<ModelsSettings> self(this);
    // Each question deletes the model it named, whatever was asked after it.
    m_presenter.ask(question, [self, model](int answer) {
        if (!self)
            return;
        // Closing the question in any way ends its pending deletion; a later
        // question that is still open stays pending.
        if (self->m_pendingDelete == model)
            self->m_pendingDelete.reset();
        // Any answer but the first button leaves the model alone, including a value that stands
        // for no button.
        if (answer == 0)
            self->m_downloads->remove(model);
    });
}

} // namespace lark
