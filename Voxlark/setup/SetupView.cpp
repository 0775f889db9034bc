#include "setup/SetupView.h"

#include "setup/DownloadSources.h"
#include "setup/SetupCard.h"
#include "setup/SetupItemRow.h"
#include "setup/SetupOptionRow.h"
#include "setup/SetupText.h"
#include "state/AppState.h"
#include "update/SetupRunner.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/ProminentButton.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lark {

namespace {

using Kind = SetupRunner::State::Kind;

// The orange of the free-space warning.
const QColor warningOrange(0xE8, 0x7A, 0x00);

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(Icons::pixmap(symbol, size, color, 2.0));
    label->setFixedSize(size, size);
    label->setScaledContents(true);
    return label;
}

QLabel *textLabel(const QString &text, const QFont &font)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QFont titleFont(double size)
{
    QFont font = Theme::sansFont(size);
    font.setWeight(QFont::DemiBold);
    return font;
}

// A page that scrolls when the window is too low for it, with its column
// centred and 40 pixels of margin on every side.
QWidget *scrollingPage(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

QVBoxLayout *centredColumn(QWidget *page, int spacing)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter);
    return column;
}

QHBoxLayout *headline(const QString &symbol, const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(symbolLabel(symbol, 18, Theme::color(Tone::primary)));
    row->addWidget(textLabel(text, larkHeading()));
    row->addStretch(1);
    return row;
}

const CatalogModel *catalogEntry(const QString &name)
{
    for (const CatalogModel &m : ModelCatalog::recommended())
        if (m.name == name)
            return &m;
    return nullptr;
}

const LocalLLMModel *localEntry(const QString &file)
{
    for (const LocalLLMModel &m : LocalLLM::recommended())
        if (m.file == file)
            return &m;
    return nullptr;
}

} // namespace

const LocalLLMModel &SetupView::defaultLLM()
{
    const QString file = QString::fromUtf16(LocalLLM::defaultFile);
    const LocalLLMModel *model = localEntry(file);
    // The recommended list always starts with the default file.
    return model ? *model : LocalLLM::recommended().front();
}

SetupView::SetupView(AppState &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_runner(new SetupRunner(this)), m_asrChoice(ModelCatalog::defaultASRName),
      m_llmChoice(QString::fromUtf16(LocalLLM::defaultFile)), m_freeSpace(&SetupText::homeFreeSpace)
{
    setObjectName(QStringLiteral("setupView"));
    m_steps = new QStackedWidget;
    m_steps->addWidget(buildChoose());
    m_steps->addWidget(buildCustom());
    m_steps->addWidget(buildDownload());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_steps);

    connect(&m_app, &Observable::changed, this, [this](int field) {
        if (field == AppState::AvailableModels || field == AppState::Config) {
            refreshChoose();
            refreshCustom();
        }
    });
    connect(m_runner, &Observable::changed, this, &SetupView::runnerChanged);
    setStep(Step::choose);
}

SetupView::~SetupView() = default;

void SetupView::setFreeSpaceProbe(std::function<std::optional<qint64>()> probe)
{
    m_freeSpace = std::move(probe);
    refreshChoose();
    refreshCustom();
}

QPushButton *SetupView::prominentButton(const QString &text, const QString &name)
{
    auto *button = new ProminentButton(text);
    button->setObjectName(name);
    button->setDefault(true);
    return button;
}

void SetupView::addReturnAction(QWidget *page, QPushButton *button)
{
    // The step's main button answers Return, as a dialog's default would.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

QWidget *SetupView::modelLine(const QString &label, const QString &name, qint64 megabytes)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *caption = new InkLabel(label, larkBody(), Ink{Tone::secondary});
    caption->setFixedWidth(90);
    row->addWidget(caption);
    auto *model = textLabel(name, larkBody());
    setPlainToolTip(model, name);
    row->addWidget(model, 1);
    row->addWidget(new InkLabel(SetupText::sizeText(megabytes), larkMeta(), Ink{Tone::secondary}));
    return line;
}

QWidget *SetupView::buildChoose()
{
    auto *content = new QWidget;
    auto *column = centredColumn(content, 20);
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("sparkles"), 52, ScorePalette::accent()), 0, Qt::AlignHCenter);
    column->addWidget(textLabel(QStringLiteral("欢迎使用禾声"), titleFont(26)), 0, Qt::AlignHCenter);
    auto *intro = new InkLabel(
        QStringLiteral("先做一次初始化，下载好语音识别和 AI 评价所需的模型。完成后无需任何其他配置就能直接练习。"),
        larkBody(), Ink{Tone::secondary});
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    intro->setFixedWidth(420);
    column->addWidget(intro, 0, Qt::AlignHCenter);

    auto *defaults = new SetupCard(ScorePalette::accent.ink(0.5), 10);
    defaults->setObjectName(QStringLiteral("defaultCard"));
    defaults->content()->addLayout(headline(QStringLiteral("checkmark.seal"), QStringLiteral("默认配置（推荐）")));
    defaults->content()->addWidget(
        modelLine(QStringLiteral("语音识别"), ModelCatalog::defaultASRName, ModelCatalog::defaultASR().sizeMB));
    defaults->content()->addWidget(modelLine(QStringLiteral("本地 AI 评价"), defaultLLM().file, defaultLLM().sizeMB()));
    m_defaultTotal = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_defaultTotal->setObjectName(QStringLiteral("defaultTotal"));
    m_defaultTotal->setWordWrap(true);
    defaults->content()->addWidget(m_defaultTotal);
    m_defaultWarning = new InkLabel(QString(), larkMeta());
    m_defaultWarning->setFixedColor(warningOrange);
    m_defaultWarning->setObjectName(QStringLiteral("defaultWarning"));
    m_defaultWarning->setWordWrap(true);
    defaults->content()->addWidget(m_defaultWarning);
    auto *startDefault = prominentButton(QStringLiteral("使用默认配置，开始下载"), QStringLiteral("startDefault"));
    connect(startDefault, &QPushButton::clicked, this,
            [this] { begin(ModelCatalog::defaultASR(), defaultLLM()); });
    defaults->content()->addWidget(startDefault);
    column->addWidget(defaults, 0, Qt::AlignHCenter);

    auto *custom = new SetupCard(Ink{Tone::tertiary, 0.45}, 8);
    custom->setObjectName(QStringLiteral("customCard"));
    custom->content()->addLayout(headline(QStringLiteral("slider.horizontal.3"), QStringLiteral("自定义配置")));
    auto *customText = new InkLabel(
        QStringLiteral("自己选择要下载的语音识别模型和本地 LLM，或者不下载本地 LLM、改用云端服务。"), larkMeta(),
        Ink{Tone::secondary});
    customText->setWordWrap(true);
    custom->content()->addWidget(customText);
    auto *customize = new QPushButton(QStringLiteral("自定义…"));
    customize->setObjectName(QStringLiteral("customize"));
    connect(customize, &QPushButton::clicked, this, [this] { setStep(Step::custom); });
    custom->content()->addWidget(customize, 0, Qt::AlignLeft);
    column->addWidget(custom, 0, Qt::AlignHCenter);

    auto *sources = new DownloadSources(m_app);
    sources->setObjectName(QStringLiteral("chooseSources"));
    column->addWidget(sources, 0, Qt::AlignHCenter);

    auto *skip = new QPushButton(QStringLiteral("跳过，稍后在 设置 → 模型 里配置"));
    skip->setObjectName(QStringLiteral("skipSetup"));
    skip->setFlat(true);
    skip->setFont(larkMeta());
    skip->setCursor(Qt::PointingHandCursor);
    QPalette p = skip->palette();
    p.setColor(QPalette::ButtonText, ScorePalette::accent.in(p));
    skip->setPalette(p);
    connect(skip, &QPushButton::clicked, this, [this] { complete(std::nullopt, std::nullopt); });
    column->addWidget(skip, 0, Qt::AlignHCenter);
    column->addStretch(1);

    QWidget *page = scrollingPage(content);
    addReturnAction(page, startDefault);
    return page;
}

QWidget *SetupView::buildCustom()
{
    auto *page = new QWidget;
    auto *column = centredColumn(page, 14);
    column->addWidget(textLabel(QStringLiteral("自定义配置"), titleFont(20)), 0, Qt::AlignHCenter);

    auto *lists = new QWidget;
    auto *listColumn = new QVBoxLayout(lists);
    listColumn->setContentsMargins(4, 0, 4, 0);
    listColumn->setSpacing(18);

    auto section = [&](const QString &title, const QString &help) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(textLabel(title, larkHeading()));
        auto *helpLabel = new InkLabel(help, larkMeta(), Ink{Tone::secondary});
        helpLabel->setWordWrap(true);
        box->addWidget(helpLabel);
        listColumn->addLayout(box);
        return box;
    };

    QVBoxLayout *speech =
        section(QStringLiteral("语音识别模型"), QStringLiteral("朗诵要实时给原稿着色，必须用流式模型。"));
    for (const CatalogModel &model : ModelCatalog::recommended()) {
        if (!asrModelKind::isStreaming(model.kind))
            continue;
        auto *row = new SetupOptionRow(model.name,
                                       QString::number(model.sizeMB) + QStringLiteral(" MB · ") + model.note);
        row->setObjectName(QStringLiteral("asr:") + model.name);
        const QString name = model.name;
        connect(row, &QAbstractButton::clicked, this, [this, name] {
            m_asrChoice = name;
            refreshCustom();
        });
        m_asrRows.insert(name, row);
        speech->addWidget(row);
    }

    QVBoxLayout *local = section(QStringLiteral("本地 AI 评价模型"),
                                 QStringLiteral("复述 / 口述的评价、分析报告、全文润色。以后可在 设置 → 模型 添加或导入其他 GGUF。"));
    for (const LocalLLMModel &model : LocalLLM::recommended()) {
        auto *row = new SetupOptionRow(model.file,
                                       QString::number(model.sizeMB()) + QStringLiteral(" MB · ") + model.note);
        row->setObjectName(QStringLiteral("llm:") + model.file);
        const QString file = model.file;
        connect(row, &QAbstractButton::clicked, this, [this, file] {
            m_llmChoice = file;
            refreshCustom();
        });
        m_llmRows.insert(file, row);
        local->addWidget(row);
    }
    auto *none = new SetupOptionRow(QStringLiteral("不下载本地模型"),
                                    QStringLiteral("之后在 设置 → LLM 档案 里配置云端服务（需要自己的 API Key）"));
    none->setObjectName(QStringLiteral("llm:none"));
    connect(none, &QAbstractButton::clicked, this, [this] {
        m_llmChoice.reset();
        refreshCustom();
    });
    m_llmRows.insert(QString(), none);
    local->addWidget(none);

    auto *sources = new DownloadSources(m_app);
    sources->setObjectName(QStringLiteral("customSources"));
    listColumn->addWidget(sources);
    listColumn->addStretch(1);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("customLists"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedWidth(560);
    area->setWidget(lists);
    column->addWidget(area, 1, Qt::AlignHCenter);

    m_customTotal = new InkLabel(QString(), larkMeta(), Ink{Tone::secondary});
    m_customTotal->setObjectName(QStringLiteral("customTotal"));
    column->addWidget(m_customTotal, 0, Qt::AlignHCenter);
    m_customWarning = new InkLabel(QString(), larkMeta());
    m_customWarning->setFixedColor(warningOrange);
    m_customWarning->setObjectName(QStringLiteral("customWarning"));
    column->addWidget(m_customWarning, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *back = new QPushButton(QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("customBack"));
    connect(back, &QPushButton::clicked, this, [this] { setStep(Step::choose); });
    auto *start = prominentButton(QStringLiteral("开始下载"), QStringLiteral("startCustom"));
    connect(start, &QPushButton::clicked, this, [this] { begin(chosenASR(), chosenLLM()); });
    buttons->addStretch(1);
    for (QPushButton *b : {back, start}) {
        b->setMinimumWidth(b->sizeHint().width() + 24);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    addReturnAction(page, start);
    return page;
}

QWidget *SetupView::buildDownload()
{
    auto *content = new QWidget;
    auto *column = centredColumn(content, 18);
    column->addStretch(1);
    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    m_statusIcon->setFixedSize(48, 48);
    column->addWidget(m_statusIcon, 0, Qt::AlignHCenter);
    m_statusLine = textLabel(QString(), titleFont(20));
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    column->addWidget(m_statusLine, 0, Qt::AlignHCenter);

    auto *items = new QWidget;
    items->setObjectName(QStringLiteral("setupItems"));
    items->setFixedWidth(460);
    m_itemColumn = new QVBoxLayout(items);
    m_itemColumn->setContentsMargins(0, 0, 0, 0);
    m_itemColumn->setSpacing(14);
    column->addWidget(items, 0, Qt::AlignHCenter);

    column->addWidget(new InkLabel(QStringLiteral("模型较大，请保持网络畅通。下载可能需要几分钟。"), larkMeta(),
                                    Ink{Tone::secondary}),
                      0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_retry = prominentButton(QStringLiteral("重试"), QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_runner->run(m_app); });
    m_skipAfterFailure = new QPushButton(QStringLiteral("跳过，稍后在设置里下载"));
    m_skipAfterFailure->setObjectName(QStringLiteral("skipAfterFailure"));
    connect(m_skipAfterFailure, &QPushButton::clicked, this,
            [this] { complete(m_runner->readyASR(), m_runner->readyLLM()); });
    m_back = new QPushButton(QStringLiteral("返回"));
    m_back->setObjectName(QStringLiteral("backAfterFailure"));
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(Step::choose); });
    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("cancelDownload"));
    connect(m_cancel, &QPushButton::clicked, this, &SetupView::cancelDownload);
    buttons->addStretch(1);
    for (QPushButton *b : {m_retry, m_skipAfterFailure, m_back, m_cancel}) {
        b->setMinimumWidth(b->sizeHint().width() + 24);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    return scrollingPage(content);
}

void SetupView::setStep(Step step)
{
    m_step = step;
    m_steps->setCurrentIndex(int(step));
    switch (step) {
    case Step::choose:
        refreshChoose();
        break;
    case Step::custom:
        refreshCustom();
        break;
    case Step::downloading:
        m_wasAllDone = m_runner->allDone();
        refreshDownload();
        // Everything was already done when the step came on screen.
        if (m_wasAllDone)
            complete(m_runner->readyASR(), m_runner->readyLLM());
        break;
    }
}

qint64 SetupView::totalMB(const std::optional<CatalogModel> &asr, const std::optional<LocalLLMModel> &llm) const
{
    qint64 total = 0;
    if (asr && !installed(*asr))
        total += asr->sizeMB;
    if (llm && !LocalLLM::isInstalled(llm->file, m_app.configStore().directory()))
        total += llm->sizeMB();
    return total;
}

bool SetupView::installed(const CatalogModel &model) const
{
    const QList<ASRModel> &models = m_app.availableModels();
    return std::any_of(models.cbegin(), models.cend(), [&](const ASRModel &m) { return m.name == model.name; });
}

std::optional<CatalogModel> SetupView::chosenASR() const
{
    if (const CatalogModel *model = catalogEntry(m_asrChoice))
        return *model;
    return std::nullopt;
}

std::optional<LocalLLMModel> SetupView::chosenLLM() const
{
    if (!m_llmChoice)
        return std::nullopt;
    if (const LocalLLMModel *model = localEntry(*m_llmChoice))
        return *model;
    return std::nullopt;
}

void SetupView::showWarning(InkLabel *label, qint64 megabytes) const
{
    const std::optional<QString> warning =
        SetupText::spaceWarning(megabytes, m_freeSpace ? m_freeSpace() : std::nullopt);
    label->setText(warning.value_or(QString()));
    label->setVisible(warning.has_value());
}

void SetupView::refreshChoose()
{
    if (m_step != Step::choose)
        return;
    const qint64 total = totalMB(ModelCatalog::defaultASR(), defaultLLM());
    m_defaultTotal->setText(QStringLiteral("将自动下载以上模型，共约 ") + SetupText::sizeText(total) +
                            QStringLiteral("，完全离线运行，录音与转写不会上传。"));
    showWarning(m_defaultWarning, total);
}

void SetupView::refreshCustom()
{
    if (m_step != Step::custom)
        return;
    for (auto it = m_asrRows.cbegin(); it != m_asrRows.cend(); ++it) {
        it.value()->setSelected(it.key() == m_asrChoice);
        if (const CatalogModel *model = catalogEntry(it.key()))
            it.value()->setInstalled(installed(*model));
    }
    const QString support = m_app.configStore().directory();
    for (auto it = m_llmRows.cbegin(); it != m_llmRows.cend(); ++it) {
        it.value()->setSelected(it.key().isEmpty() ? !m_llmChoice : m_llmChoice == it.key());
        it.value()->setInstalled(!it.key().isEmpty() && LocalLLM::isInstalled(it.key(), support));
    }
    const qint64 total = totalMB(chosenASR(), chosenLLM());
    m_customTotal->setText(total < 1 ? QStringLiteral("所选模型都已安装，无需下载")
                                     : QStringLiteral("将下载约 ") + SetupText::sizeText(total));
    showWarning(m_customWarning, total);
}

void SetupView::refreshDownload()
{
    const QList<SetupRunner::Item> &items = m_runner->items();
    // Rows are kept by id and updated in place; a new list gets new rows.
    bool sameIds = items.size() == m_itemRows.size();
    for (int i = 0; sameIds && i < items.size(); ++i)
        sameIds = m_itemRows.at(i)->item().id == items.at(i).id;
    if (!sameIds) {
        qDeleteAll(m_itemRows);
        m_itemRows.clear();
        for (const SetupRunner::Item &item : items) {
            auto *row = new SetupItemRow(item);
            m_itemColumn->addWidget(row);
            m_itemRows.append(row);
        }
    } else {
        for (int i = 0; i < items.size(); ++i)
            m_itemRows.at(i)->show(items.at(i));
    }

    const bool failed = std::any_of(items.cbegin(), items.cend(),
                                    [](const SetupRunner::Item &item) { return item.state.kind == Kind::failed; });
    const bool allDone = m_runner->allDone();
    m_statusIcon->setPixmap(failed ? Icons::pixmap(QStringLiteral("exclamationmark.triangle"), 48,
                                                   ScorePalette::record(), devicePixelRatioF())
                                   : Icons::pixmap(QStringLiteral("arrow.down.circle"), 48, ScorePalette::accent(),
                                                   devicePixelRatioF()));
    m_statusLine->setText(allDone ? QStringLiteral("准备好了")
                                  : failed ? QStringLiteral("下载没有完成") : QStringLiteral("正在准备模型…"));
    const bool showFailure = failed && !allDone;
    m_retry->setVisible(showFailure);
    m_skipAfterFailure->setVisible(showFailure);
    m_back->setVisible(showFailure);
    m_cancel->setVisible(!allDone && !failed);
}

void SetupView::runnerChanged(int field)
{
    if (field != SetupRunner::Items)
        return;
    refreshDownload();
    const bool allDone = m_runner->allDone();
    const bool becameDone = allDone && !m_wasAllDone;
    m_wasAllDone = allDone;
    if (m_step == Step::downloading && becameDone)
        complete(m_runner->readyASR(), m_runner->readyLLM());
}

void SetupView::begin(const std::optional<CatalogModel> &asr, const std::optional<LocalLLMModel> &llm)
{
    // The new list first: the step judges "all done" on the list on screen,
    // and the list of an earlier start (finished by an unpack that a cancel
    // could not stop) must not complete the setup with its models.
    m_runner->start(asr, llm, m_app);
    setStep(Step::downloading);
    // Nothing to download: the list stays empty and never becomes all done.
    if (!asr && !llm)
        complete(m_runner->readyASR(), m_runner->readyLLM());
}

void SetupView::cancelDownload()
{
    m_runner->cancel();
    setStep(Step::choose);
}

void SetupView::complete(const std::optional<QString> &asr, const std::optional<QString> &llm)
{
    if (m_completing)
        return;
    m_completing = true;
    QMetaObject::invokeMethod(
        this, [this, asr, llm] { m_app.completeSetup(asr, llm); }, Qt::QueuedConnection);
}

} // namespace lark
