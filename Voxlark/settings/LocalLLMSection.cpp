/*
 * Builds the section that lists, downloads, imports and deletes local GGUF models. The widgets
 * hold no model state: clicks call LocalModelFiles, and its notices come back through the observer
 * to showFiles() for the installed rows and showProgress() for the download controls. A download
 * is recognised by its file name, which decides which row shows the bar. Deleting and importing
 * first ask through the Presenter, and their callbacks share ownership of m_files instead of
 * holding the section.
 */
#include "settings/LocalLLMSection.h"

#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "state/LocalModelFiles.h"
#include "state/Presenter.h"
#include "util/ByteSize.h"
#include "widgets/FileReveal.h"
#include "widgets/IconButton.h"
#include "widgets/Theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// Plain text keeps a file name or note that contains markup characters from being read as rich
// text.
QLabel *metaLabel(const QString &text, Tone tone)
{
    auto *label = new QLabel(text);
    label->setFont(larkMeta());
    label->setTextFormat(Qt::PlainText);
    SettingsForm::tint(label, tone);
    return label;
}

// A row's button, named after the file it acts on.
QToolButton *fileButton(const QString &symbol, const QString &help, const QString &name)
{
    QToolButton *button = iconButton(symbol, help);
    button->setAccessibleName(help + QLatin1Char(' ') + name);
    return button;
}

} // namespace

LocalLLMSection::LocalLLMSection(AppState &app, Presenter &presenter, QWidget *parent)
    : LocalLLMSection(app, presenter, LocalModelFiles::create(app), parent)
{}

// The shared pointer lets a caller supply the file operations, while the constructor above creates
// them from the app. Revealing a file goes through the callable m_reveal, which makeInstalledRow
// tests before each call.
LocalLLMSection::LocalLLMSection(AppState &app, Presenter &presenter, std::shared_ptr<LocalModelFiles> files,
                                 QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_files(std::move(files)),
      m_reveal([](const QString &path) { FileReveal::reveal(path); })
{
    setObjectName(QStringLiteral("localLLMSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_empty = new QLabel(QStringLiteral("还没有本地模型，从下面下载一个，或导入已有的 GGUF 文件。"));
    m_empty->setObjectName(QStringLiteral("llmEmpty"));
    m_empty->setWordWrap(true);
    SettingsForm::tint(m_empty, Tone::secondary);
    column->addWidget(m_empty);

    auto *installed = new QWidget;
    m_installed = new QVBoxLayout(installed);
    m_installed->setContentsMargins(0, 0, 0, 0);
    m_installed->setSpacing(4);
    column->addWidget(installed);

    auto *importRow = new QHBoxLayout;
    importRow->setSpacing(10);
    m_import = new QPushButton(QStringLiteral("导入 GGUF 文件…"));
    m_import->setObjectName(QStringLiteral("llmImport"));
    importRow->addWidget(m_import);
    auto *importCaption = SettingsForm::caption(QStringLiteral("已有的 GGUF（比如 LM Studio 里下过）直接复制进来"));
    importRow->addWidget(importCaption, 1);
    column->addLayout(importRow);
    connect(m_import, &QPushButton::clicked, this, &LocalLLMSection::chooseImport);

    // The rows are stored first and built in a second pass, because makeRecommendedRow writes its
    // widget pointers into the stored entry that showProgress() later reads.
    for (const LocalLLMModel &model : LocalLLM::recommended())
        m_recommended.append(RecommendedRow{model, {}, nullptr, nullptr});
    for (RecommendedRow &row : m_recommended)
        column->addWidget(makeRecommendedRow(row));

    column->addWidget(makeCustomGroup());
    column->addWidget(SettingsForm::caption(
        QStringLiteral("本地模型由内置的 llama-server 运行，完全离线。4B 以上的模型效果更稳，但更慢、更占内存（8 GB "
                       "内存的机器建议 4B 以内）。Hugging Face 镜像在上方配置。")));

    // A change of the file list also needs showProgress(), since a recommended row switches
    // between "已安装" and "下载" according to that list. Other fields leave the installed rows alone.
    observe(m_files.get(), this, [this](LocalModelFiles::Field field) {
        if (field == LocalModelFiles::Field::LlmFiles)
            showFiles();
        showProgress();
    });
    showFiles();
    showProgress();
}

LocalLLMSection::~LocalLLMSection() = default;

// Fills in the note, bar and cancel button used by the recommended rows and the custom form alike.
// Visibility is left to showProgress() and showCustom(); `name` serves the cancel button's
// accessible name.
QWidget *LocalLLMSection::makeRunning(Running &running, const QString &name)
{
    running.box = new QWidget;
    running.box->setObjectName(QStringLiteral("running"));
    auto *row = new QHBoxLayout(running.box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    running.note = metaLabel(QString(), Tone::secondary);
    running.note->setObjectName(QStringLiteral("note"));
    running.bar = new QProgressBar;
    running.bar->setObjectName(QStringLiteral("progress"));
    // A thousand steps let the bar move in tenths of a percent; showRunning() scales the 0 to 1
    // progress to this range.
    running.bar->setRange(0, 1000);
    running.bar->setTextVisible(false);
    running.bar->setFixedWidth(80);
    running.cancel = new QPushButton(QStringLiteral("取消"));
    running.cancel->setObjectName(QStringLiteral("cancel"));
    running.cancel->setAccessibleName(QStringLiteral("取消 ") + name);
    row->addWidget(running.note);
    row->addWidget(running.bar);
    row->addWidget(running.cancel);
    // "取消" ends the download and nothing else; an import runs on.
    connect(running.cancel, &QPushButton::clicked, this, [this] { m_files->cancel(); });
    return running.box;
}

QWidget *LocalLLMSection::makeRecommendedRow(RecommendedRow &row)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("llmRow:") + row.model.file);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *file = metaLabel(row.model.file, Tone::primary);
    auto *detail =
        metaLabel(QString::number(row.model.sizeMB()) + QStringLiteral(" MB · ") + row.model.note, Tone::secondary);
    detail->setWordWrap(true);
    texts->addWidget(file);
    texts->addWidget(detail);
    line->addLayout(texts, 1);

    line->addWidget(makeRunning(row.running, row.model.file), 0, Qt::AlignVCenter);
    // A recommended model's retry note goes under its own lines: before the
    // bar it would take the width its description needs.
    row.running.box->layout()->removeWidget(row.running.note);
    row.running.note->setWordWrap(true);
    texts->addWidget(row.running.note);
    row.installed = metaLabel(QStringLiteral("已安装"), Tone::secondary);
    row.installed->setObjectName(QStringLiteral("installed"));
    line->addWidget(row.installed, 0, Qt::AlignVCenter);
    row.download = new QPushButton(QStringLiteral("下载"));
    row.download->setObjectName(QStringLiteral("download"));
    row.download->setAccessibleName(QStringLiteral("下载 ") + row.model.file);
    line->addWidget(row.download, 0, Qt::AlignVCenter);

    // The click handler keeps its own copy of the model, so it does not depend on where the row is
    // stored.
    const LocalLLMModel model = row.model;
    connect(row.download, &QPushButton::clicked, this,
            [this, model] { m_files->downloadLLM(model.repo, model.file, model.size); });
    return box;
}

QWidget *LocalLLMSection::makeInstalledRow(const LocalLLMFile &file)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("llmFile:") + file.name);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(file.name);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("name"));
    auto *size = metaLabel(byteSize::text(file.size), Tone::secondary);
    size->setObjectName(QStringLiteral("size"));
    texts->addWidget(name);
    texts->addWidget(size);
    line->addLayout(texts, 1);

    // Neither button waits for a running download or import.
    auto *reveal = fileButton(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示"), file.name);
    reveal->setObjectName(QStringLiteral("reveal"));
    auto *trash = fileButton(QStringLiteral("trash"), QStringLiteral("删除"), file.name);
    trash->setObjectName(QStringLiteral("delete"));
    line->addWidget(reveal, 0, Qt::AlignVCenter);
    line->addWidget(trash, 0, Qt::AlignVCenter);

    // Only the name is captured, because a row is reused when the file's size changes. The delete
    // button looks up the current entry by name at click time; if the file has left the list,
    // nothing is asked.
    const QString fileName = file.name;
    connect(reveal, &QToolButton::clicked, this, [this, fileName] {
        if (m_reveal)
            m_reveal(m_files->pathOf(fileName));
    });
    connect(trash, &QToolButton::clicked, this, [this, fileName] {
        for (const LocalLLMFile &f : m_files->llmFiles())
            if (f.name == fileName)
                askDelete(f);
    });
    return box;
}

QWidget *LocalLLMSection::makeCustomGroup()
{
    auto *group = new QWidget;
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    m_customToggle = new QToolButton;
    m_customToggle->setObjectName(QStringLiteral("llmCustomToggle"));
    m_customToggle->setText(QStringLiteral("从 Hugging Face 下载其他 GGUF"));
    m_customToggle->setCheckable(true);
    m_customToggle->setAutoRaise(true);
    m_customToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_customToggle->setArrowType(Qt::RightArrow);
    // A disclosure line, not a toggle button: no sunken look when open.
    m_customToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_customToggle->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_customToggle, 0, Qt::AlignLeft);

    m_customBody = new QWidget;
    auto *form = new QFormLayout(m_customBody);
    form->setContentsMargins(18, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setSpacing(6);
    m_customRepo = new QLineEdit;
    m_customRepo->setObjectName(QStringLiteral("llmCustomRepo"));
    m_customRepo->setPlaceholderText(QStringLiteral("Qwen/Qwen3-1.7B-GGUF"));
    m_customFile = new QLineEdit;
    m_customFile->setObjectName(QStringLiteral("llmCustomFile"));
    m_customFile->setPlaceholderText(QStringLiteral("Qwen3-1.7B-Q8_0.gguf"));
    form->addRow(QStringLiteral("仓库"), m_customRepo);
    form->addRow(QStringLiteral("文件名"), m_customFile);

    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("llmCustomRow"));
    auto *line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(makeRunning(m_customRunning, QStringLiteral("自定义模型")));
    m_customDownload = new QPushButton(QStringLiteral("下载"));
    m_customDownload->setObjectName(QStringLiteral("llmCustomDownload"));
    line->addWidget(m_customDownload);
    form->addRow(actions);
    form->addRow(SettingsForm::caption(
        QStringLiteral("只支持单文件 GGUF（分片的大模型请先合并）；模型需要被 llama.cpp 支持，且要适合中文。下载后在 "
                       "LLM 档案里新建「本地模型档案」选用。")));
    column->addWidget(m_customBody);
    m_customBody->hide();

    connect(m_customToggle, &QToolButton::toggled, this, &LocalLLMSection::setCustomOpen);
    // Each keystroke in either field runs showCustom() again, as the pair decides whether the
    // download button is enabled and the file name decides whether the bar shows.
    connect(m_customRepo, &QLineEdit::textChanged, this, &LocalLLMSection::showCustom);
    connect(m_customFile, &QLineEdit::textChanged, this, &LocalLLMSection::showCustom);
    // The fields keep their text after the download; the operation trims.
    connect(m_customDownload, &QPushButton::clicked, this,
            [this] { m_files->downloadLLM(m_customRepo->text(), m_customFile->text(), 0); });
    return group;
}

bool LocalLLMSection::isCustomOpen() const
{
    // isHidden() reports the body's own flag. isVisible() would be false for an open body whenever
    // the page around it is not on screen.
    return !m_customBody->isHidden();
}

// Serves both the user's toggle and calls from code, so it sets the button, arrow and body
// together whichever side the change came from.
void LocalLLMSection::setCustomOpen(bool open)
{
    {
        // Without the blocker, setChecked() from code would emit toggled and enter this method a
        // second time.
        const QSignalBlocker blocker(m_customToggle);
        m_customToggle->setChecked(open);
    }
    m_customToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_customBody->setVisible(open);
}

// Brings the installed rows in line with the file list while keeping the widgets of files that
// stay. With rows a and b and files b and c, b is taken over, c gets a new row, and a remains in
// the old map and is deleted.
void LocalLLMSection::showFiles()
{
    const QList<LocalLLMFile> &files = m_files->llmFiles();
    m_empty->setVisible(files.isEmpty());

    // Rows are kept by name; only new names get a row, and the order follows
    // the list.
    QHash<QString, QWidget *> kept;
    for (const LocalLLMFile &file : files) {
        // take() removes the entry, so what is left in m_installedRows after the loop are the rows
        // of files that are gone.
        QWidget *row = m_installedRows.take(file.name);
        if (!row) {
            row = makeInstalledRow(file);
        } else if (auto *size = row->findChild<QLabel *>(QStringLiteral("size"))) {
            size->setText(byteSize::text(file.size));
        }
        kept.insert(file.name, row);
    }
    // Deleting a widget also removes it from its parent and its layout.
    for (QWidget *gone : std::as_const(m_installedRows))
        delete gone;
    m_installedRows = kept;
    // All rows are taken out before any is added back, so appending them in list order gives the
    // right order. For a new row, which is not in the layout yet, the removal does nothing.
    for (const LocalLLMFile &file : files)
        m_installed->removeWidget(m_installedRows.value(file.name));
    for (const LocalLLMFile &file : files)
        m_installed->addWidget(m_installedRows.value(file.name));
    // The container is hidden when empty so that the column leaves no spacing for it.
    m_installed->parentWidget()->setVisible(!files.isEmpty());
}

void LocalLLMSection::showRunning(Running &running) const
{
    const std::optional<QString> &note = m_files->llmRetryNote();
    running.note->setVisible(note.has_value());
    if (note)
        running.note->setText(*note);
    // Clamping comes before scaling so the value stays within the bar's range: 0.4567 becomes 457,
    // and 1.2 becomes 1000.
    running.bar->setValue(int(std::lround(std::clamp(m_files->llmProgress(), 0.0, 1.0) * 1000)));
}

void LocalLLMSection::showProgress()
{
    // Holds the name of the file being downloaded, or none. While it is set, the import button and
    // the download buttons are disabled, so no second download starts from here.
    const std::optional<QString> &busy = m_files->llmDownloading();
    m_import->setEnabled(!busy);
    const QList<LocalLLMFile> &files = m_files->llmFiles();
    for (RecommendedRow &row : m_recommended) {
        const bool running = busy && *busy == row.model.file;
        // A running download takes precedence over an installed file of the same name. Each row
        // thus shows exactly one of the bar, "已安装" or "下载".
        const bool installed = !running && std::any_of(files.cbegin(), files.cend(), [&](const LocalLLMFile &f) {
            return f.name == row.model.file;
        });
        row.running.box->setVisible(running);
        row.installed->setVisible(installed);
        row.download->setVisible(!running && !installed);
        row.download->setEnabled(!busy);
        // The note lies outside running.box in these rows, so it needs hiding separately once the
        // download ends.
        if (running)
            showRunning(row.running);
        else
            row.running.note->hide();
    }
    // The custom form depends on the same download state, so it is refreshed along with the rows.
    showCustom();
}

void LocalLLMSection::showCustom()
{
    const std::optional<QString> &busy = m_files->llmDownloading();
    const QString file = m_customFile->text();
    // The typed name is trimmed before comparing, so " a.gguf " still matches a download of
    // "a.gguf". The match is by file name alone: typing the name of a recommended model that is
    // downloading shows the bar here too.
    const bool running = busy && !file.isEmpty() && *busy == LocalModelFiles::trimmed(file);
    m_customRunning.box->setVisible(running);
    m_customDownload->setVisible(!running);
    // The button needs both an idle state and a valid repository and file name, and is checked
    // again as either changes.
    m_customDownload->setEnabled(!busy && LocalModelFiles::customFileValid(m_customRepo->text(), file));
    if (running)
        showRunning(m_customRunning);
}

void LocalLLMSection::askDelete(const LocalLLMFile &file)
{
    PresenterQuestion question;
    question.message = QStringLiteral("删除本地模型「") + file.name + QStringLiteral("」？");
    question.informativeText =
        QStringLiteral("会删除这个模型文件，需要时可以重新下载。用到它的 LLM 档案会提示未安装。");
    question.buttons = {{QStringLiteral("删除"), PresenterButton::Role::destructive, false},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    // The file waiting for the answer is held here; any other answer drops it.
    const std::shared_ptr<LocalModelFiles> files = m_files;
    // The answer is an index into question.buttons, so 0 is "删除"; reordering the buttons means
    // changing this test. The file is captured by value and m_files by shared pointer, so an
    // answer given after the section is gone still works.
    m_presenter.ask(question, [files, file](int answer) {
        if (answer == 0)
            files->deleteLLM(file);
    });
}

void LocalLLMSection::chooseImport()
{
    // The enabled state of the import button follows downloads alone, so other running work is
    // caught here, before a file dialog opens.
    if (m_files->isBusy())
        return;
    FileRequest request;
    request.mode = FileRequest::Mode::openFile;
    request.title = QStringLiteral("选择一个 GGUF 模型文件");
    request.nameFilters = {QStringLiteral("GGUF 模型 (*.gguf *.GGUF)")};
    const std::shared_ptr<LocalModelFiles> files = m_files;
    // Kept as a plain pointer for the import to use, so the presenter must outlive the file
    // dialog's answer.
    Presenter *presenter = &m_presenter;
    m_presenter.chooseFile(request, [files, presenter](std::optional<QString> path) {
        // No path and an empty path both count as nothing chosen, and no import starts.
        if (path && !path->isEmpty())
            files->importLLM(*path, presenter);
    });
}

} // namespace lark
