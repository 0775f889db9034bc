/*
 * Lets the learner pick one speech model and one local model file, or none, before the download
 * starts. The constructor builds both lists and files each row in a hash under its model name or
 * file. A click only emits a signal; no row marks itself. Marks, total and warning change when
 * showChoice is called with the current choice, so it has to run once before the step is seen and
 * again after each pick.
 */
#include "setup/SetupCustomStep.h"

#include "llm/LocalLLM.h"
#include "models/CatalogModel.h"
#include "setup/DownloadSources.h"
#include "setup/SetupOptionRow.h"
#include "setup/SetupParts.h"
#include "util/ByteSize.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

namespace {

// A titled group of choices in the list column, with its help line.
QVBoxLayout *addSection(QVBoxLayout *listColumn, const QString &title, const QString &help)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(SetupParts::textLabel(title, larkHeading()));
    auto *helpLabel = new InkLabel(help, larkMeta(), Ink{Tone::secondary});
    helpLabel->setWordWrap(true);
    box->addWidget(helpLabel);
    // The box joins the list before its rows exist; callers add them to the returned layout, and
    // they line up under the help line.
    listColumn->addLayout(box);
    return box;
}

} // namespace

void SetupCustomStep::buildSpeechChoices(QVBoxLayout *listColumn)
{
    QVBoxLayout *speech = addSection(listColumn, QStringLiteral("语音识别模型"),
                                     QStringLiteral("朗诵要实时给原稿着色，必须用流式模型。"));
    for (const CatalogModel &model : ModelCatalog::recommended()) {
        // Models of a kind that can't stream get no row, so asrChosen never reports one.
        if (!asrModelKind::isStreaming(model.kind))
            continue;
        auto *row =
            new SetupOptionRow(model.name, QString::number(model.sizeMB) + QStringLiteral(" MB · ") + model.note);
        row->setObjectName(QStringLiteral("asr:") + model.name);
        // The lambda outlives the loop, so it captures this copy and not the reference `model`.
        const QString name = model.name;
        connect(row, &QAbstractButton::clicked, this, [this, name] { emit asrChosen(name); });
        // Names have to be distinct: a second insert under the same name would replace the first
        // row in the hash, and showChoice could no longer reach that row.
        m_asrRows.insert(name, row);
        speech->addWidget(row);
    }
}

void SetupCustomStep::buildLocalChoices(QVBoxLayout *listColumn)
{
    QVBoxLayout *local =
        addSection(listColumn, QStringLiteral("本地 AI 评价模型"),
                   QStringLiteral("复述 / 口述的评价、分析报告、全文润色。以后可在 设置 → 模型 添加或导入其他 GGUF。"));
    for (const LocalLLMModel &model : LocalLLM::recommended()) {
        auto *row =
            new SetupOptionRow(model.file, QString::number(model.sizeMB()) + QStringLiteral(" MB · ") + model.note);
        row->setObjectName(QStringLiteral("llm:") + model.file);
        const QString file = model.file;
        connect(row, &QAbstractButton::clicked, this, [this, file] { emit llmChosen(file); });
        m_llmRows.insert(file, row);
        local->addWidget(row);
    }
    auto *none = new SetupOptionRow(QStringLiteral("不下载本地模型"),
                                    QStringLiteral("之后在 设置 → LLM 档案 里配置云端服务（需要自己的 API Key）"));
    none->setObjectName(QStringLiteral("llm:none"));
    connect(none, &QAbstractButton::clicked, this, [this] { emit llmChosen(QString()); });
    // The row for no local model is filed under the empty key, which showChoice tests for; a model
    // with an empty file name would take its place in the hash.
    m_llmRows.insert(QString(), none);
    local->addWidget(none);
}

SetupCustomStep::SetupCustomStep(AppState &app, QWidget *parent) : QWidget(parent)
{
    using namespace SetupParts;
    setObjectName(QStringLiteral("setupCustom"));
    auto *column = centredColumn(this, 14);
    column->addWidget(textLabel(QStringLiteral("自定义配置"), larkTitle2()), 0, Qt::AlignHCenter);

    auto *lists = new QWidget;
    auto *listColumn = new QVBoxLayout(lists);
    listColumn->setContentsMargins(4, 0, 4, 0);
    listColumn->setSpacing(18);

    buildSpeechChoices(listColumn);
    buildLocalChoices(listColumn);

    auto *sources = new DownloadSources(app);
    sources->setObjectName(QStringLiteral("customSources"));
    listColumn->addWidget(sources);
    listColumn->addStretch(1);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("customLists"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without sideways scrolling the rows have to fit the fixed width: their titles shorten and
    // their details wrap.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedWidth(560);
    // Qt wants the layout of a scrolled widget in place before this call, so the lists are filled
    // first.
    area->setWidget(lists);
    // Only the lists scroll. The stretch gives them the spare height, and the total, the warning
    // and the buttons stay in view below.
    column->addWidget(area, 1, Qt::AlignHCenter);

    m_total = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_total->setObjectName(QStringLiteral("customTotal"));
    column->addWidget(m_total, 0, Qt::AlignHCenter);
    m_warning = new InkLabel(QString(), larkMeta());
    m_warning->setFixedColor(warningOrange());
    m_warning->setObjectName(QStringLiteral("customWarning"));
    column->addWidget(m_warning, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *backButton = new QPushButton(QStringLiteral("返回"));
    backButton->setObjectName(QStringLiteral("customBack"));
    connect(backButton, &QPushButton::clicked, this, &SetupCustomStep::back);
    QPushButton *startButton = prominentButton(QStringLiteral("开始下载"), QStringLiteral("startCustom"));
    connect(startButton, &QPushButton::clicked, this, &SetupCustomStep::start);
    buttons->addStretch(1);
    for (QPushButton *b : {backButton, startButton}) {
        b->setMinimumWidth(b->sizeHint().width() + 24);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    addReturnAction(this, startButton);
}

void SetupCustomStep::showChoice(const QString &asr, const std::optional<QString> &llm,
                                 const std::function<bool(const QString &name)> &asrInstalled,
                                 const std::function<bool(const QString &file)> &llmInstalled, qint64 megabytes,
                                 const std::optional<QString> &warning)
{
    for (auto it = m_asrRows.cbegin(); it != m_asrRows.cend(); ++it) {
        it.value()->setSelected(it.key() == asr);
        it.value()->setInstalled(asrInstalled(it.key()));
    }
    for (auto it = m_llmRows.cbegin(); it != m_llmRows.cend(); ++it) {
        // With no value in `llm` only the row with the empty key is marked; with one, the row of
        // that file. An optional that holds an empty string marks no row at all, so the empty file
        // reported by llmChosen must become nullopt before it comes back here.
        it.value()->setSelected(it.key().isEmpty() ? !llm : llm == it.key());
        // The empty key is tested first, so llmInstalled is never asked about it and that row
        // never shows as installed.
        it.value()->setInstalled(!it.key().isEmpty() && llmInstalled(it.key()));
    }
    // 0 megabytes gives the "nothing to download" text; from 1 up the amount is shown.
    m_total->setText(megabytes < 1 ? QStringLiteral("所选模型都已安装，无需下载")
                                   : QStringLiteral("将下载约 ") + byteSize::megabytesText(megabytes));
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
}

} // namespace lark
