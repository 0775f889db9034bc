/*
 * Leads a new user from choosing models through downloading them to completing the setup. setStep
 * switches the page and refreshes it; the refreshes of the two choice pages do nothing while their
 * page is off screen, so observers may call them at any time. begin hands the models to the
 * runner, whose Items changes come back through runnerChanged to redraw the list and detect the
 * end. The ways out meet in complete, which acts once.
 */
#include "setup/SetupView.h"

#include "setup/SetupChooseStep.h"
#include "setup/SetupCustomStep.h"
#include "setup/SetupDownloadStep.h"
#include "setup/SetupText.h"
#include "state/AppState.h"
#include "update/SetupRunner.h"

#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lark {

namespace {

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
    m_choose = new SetupChooseStep(m_app);
    connect(m_choose, &SetupChooseStep::startDefault, this,
            [this] { begin(ModelCatalog::defaultASR(), defaultLLM()); });
    connect(m_choose, &SetupChooseStep::customize, this, [this] { setStep(Step::custom); });
    connect(m_choose, &SetupChooseStep::skip, this, [this] { complete(std::nullopt, std::nullopt); });

    m_custom = new SetupCustomStep(m_app);
    connect(m_custom, &SetupCustomStep::asrChosen, this, [this](const QString &name) {
        m_asrChoice = name;
        refreshCustom();
    });
    connect(m_custom, &SetupCustomStep::llmChosen, this, [this](const QString &file) {
        // The page reports "no local model" as an empty file name; it is kept as nullopt so that
        // chosenLLM gives no model.
        m_llmChoice = file.isEmpty() ? std::nullopt : std::optional<QString>(file);
        refreshCustom();
    });
    connect(m_custom, &SetupCustomStep::back, this, [this] { setStep(Step::choose); });
    connect(m_custom, &SetupCustomStep::start, this, [this] { begin(chosenASR(), chosenLLM()); });

    m_download = new SetupDownloadStep;
    // A retry runs the list the runner already holds, whereas begin gives it a new one through
    // start.
    connect(m_download, &SetupDownloadStep::retry, this, [this] { m_runner->run(m_app); });
    connect(m_download, &SetupDownloadStep::skip, this,
            [this] { complete(m_runner->readyASR(), m_runner->readyLLM()); });
    connect(m_download, &SetupDownloadStep::back, this, [this] { setStep(Step::choose); });
    connect(m_download, &SetupDownloadStep::cancel, this, &SetupView::cancelDownload);

    // In the order of Step.
    m_steps = new QStackedWidget;
    m_steps->addWidget(m_choose);
    m_steps->addWidget(m_custom);
    m_steps->addWidget(m_download);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_steps);

    // The totals on both choice pages depend on what is installed. The step guards in the two
    // methods let only the page on screen redraw.
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::AvailableModels || field == AppState::Field::Config) {
            refreshChoose();
            refreshCustom();
        }
    });
    observe(m_runner, this, &SetupView::runnerChanged);
    setStep(Step::choose);
}

SetupView::~SetupView() = default;

void SetupView::setFreeSpaceProbe(std::function<std::optional<qint64>()> probe)
{
    m_freeSpace = std::move(probe);
    refreshChoose();
    refreshCustom();
}

void SetupView::setStep(Step step)
{
    // Set before the refreshes below, because refreshChoose and refreshCustom return early unless
    // m_step names their page.
    m_step = step;
    m_steps->setCurrentIndex(int(step));
    switch (step) {
    case Step::choose: refreshChoose(); break;
    case Step::custom: refreshCustom(); break;
    case Step::downloading:
        // Recorded before the check below so that a later Items change is not taken for a fresh
        // finish by runnerChanged.
        m_wasAllDone = m_runner->allDone();
        refreshDownload();
        // Everything was already done when the step came on screen.
        if (m_wasAllDone)
            complete(m_runner->readyASR(), m_runner->readyLLM());
        break;
    }
}

// An absent model adds nothing, just like an installed one. With a missing speech model of 200 MB
// and an installed local model of 500 MB the total is 200; with both installed it is 0, and no
// space warning follows.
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

// Looks the stored name up anew on each call. A name that is not in the recommended list gives no
// model, which totalMB counts as 0.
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

std::optional<QString> SetupView::warningFor(qint64 megabytes) const
{
    // An empty probe counts as unknown free space and so gives no warning. The probe runs on each
    // refresh, so the warning follows the current state of the disk.
    return SetupText::spaceWarning(megabytes, m_freeSpace ? m_freeSpace() : std::nullopt);
}

void SetupView::refreshChoose()
{
    if (m_step != Step::choose)
        return;
    const qint64 total = totalMB(ModelCatalog::defaultASR(), defaultLLM());
    m_choose->showTotal(total, warningFor(total));
}

void SetupView::refreshCustom()
{
    if (m_step != Step::custom)
        return;
    const QString support = m_app.configStore().directory();
    const qint64 total = totalMB(chosenASR(), chosenLLM());
    // The second callback holds the local `support` by reference, so it may be called only while
    // showChoice runs and must not be stored.
    m_custom->showChoice(
        m_asrChoice, m_llmChoice,
        [this](const QString &name) {
            const CatalogModel *model = catalogEntry(name);
            return model && installed(*model);
        },
        [&support](const QString &file) { return LocalLLM::isInstalled(file, support); }, total, warningFor(total));
}

void SetupView::refreshDownload()
{
    m_download->showItems(m_runner->items(), m_runner->allDone());
}

void SetupView::runnerChanged(SetupRunner::Field field)
{
    if (field != SetupRunner::Field::Items)
        return;
    refreshDownload();
    const bool allDone = m_runner->allDone();
    // Completion hangs on the change from unfinished to finished, not on the state itself: with
    // the list already done, further Items changes give allDone true and m_wasAllDone true, hence
    // no second finish.
    const bool becameDone = allDone && !m_wasAllDone;
    m_wasAllDone = allDone;
    // A list that finishes after the user has gone back to the choice does not end the setup,
    // because the step is then no longer downloading.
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
    // The first caller wins and the flag is not reset. This matters in begin, where setStep and
    // the check after it can both ask for completion.
    if (m_completing)
        return;
    m_completing = true;
    // The two names are captured by value, since the caller's references may be gone when the
    // queued call runs. With `this` as the context, Qt drops the call if the view is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, asr, llm] { m_app.completeSetup(asr, llm); }, Qt::QueuedConnection);
}

} // namespace lark
