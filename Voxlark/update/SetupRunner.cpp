#include "update/SetupRunner.h"

#include "models/DownloadRetry.h"
#include "models/ModelDownloader.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "util/ErrorText.h"
#include "util/NetworkError.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace lark {

// One run: the list it works on and whether it was told to stop.
struct SetupRunner::Control {
    quint64 listGeneration = 0;
    bool cancelled = false;
};

namespace {

// Downloaders are deleted on the GUI thread's next turn, after the run that
// still holds them has unwound.
std::shared_ptr<ModelDownloader> makeDownloader()
{
    return std::shared_ptr<ModelDownloader>(new ModelDownloader, [](ModelDownloader *d) { d->deleteLater(); });
}

} // namespace

SetupRunner::SetupRunner(QObject *parent)
    : Observable(parent), m_asrDownloader(makeDownloader()), m_llmDownloader(makeDownloader()),
      m_progressThrottle([this](double value) { showProgress(value); }, progressInterval)
{}

SetupRunner::~SetupRunner()
{
    // A run in flight ends as a cancellation, possibly right here: it must
    // find the run no longer current, and nobody may hear of it (the view
    // that owns this runner is half destroyed already).
    blockSignals(true);
    if (m_active)
        m_active->cancelled = true;
    m_active.reset();
    m_pendingRun.clear();
    cancel();
}

SetupRunner::Item SetupRunner::asrItem(const CatalogModel &model)
{
    Item item;
    item.id = model.name;
    item.title = QStringLiteral("语音识别 · ") + model.name;
    item.detail = QString::number(model.sizeMB) + QStringLiteral(" MB");
    return item;
}

SetupRunner::Item SetupRunner::llmItem(const LocalLLMModel &model)
{
    Item item;
    item.id = model.file;
    item.title = QStringLiteral("本地 AI 评价 · ") + model.title();
    item.detail = QString::number(model.sizeMB()) + QStringLiteral(" MB");
    return item;
}

void SetupRunner::start(std::optional<CatalogModel> asr, std::optional<LocalLLMModel> llm, AppState &app)
{
    assertMainThread();
    assign(m_asr, std::move(asr), Field::Asr);
    assign(m_llm, std::move(llm), Field::Llm);
    QList<Item> items;
    if (m_asr)
        items.append(asrItem(*m_asr));
    if (m_llm)
        items.append(llmItem(*m_llm));
    ++m_listGeneration;
    m_progressItem.clear();
    m_progressThrottle.restart();
    setItems(std::move(items));
    // What an earlier list's run still does is of no use any more.
    if (m_active && m_active->listGeneration != m_listGeneration)
        cancel();
    run(app);
}

void SetupRunner::run(AppState &app)
{
    assertMainThread();
    if (m_active) {
        // A run of this list is under way: nothing to do. A run of an earlier
        // list is winding down: this one starts when it has ended.
        if (m_active->listGeneration != m_listGeneration)
            m_pendingRun = &app;
        return;
    }
    begin(app);
}

void SetupRunner::begin(AppState &app)
{
    setRunning(true);
    m_active = std::make_shared<Control>();
    m_active->listGeneration = m_listGeneration;
    Settings settings;
    settings.modelsDir = app.modelsDirectory();
    settings.supportDir = app.configStore().directory();
    settings.mirror = app.config().downloadMirror;
    settings.hfMirror = app.config().hfMirror;
    loop(QPointer<SetupRunner>(this), QPointer<AppState>(&app), m_asrDownloader, m_llmDownloader, settings, m_active);
}

void SetupRunner::cancel()
{
    if (m_active)
        m_active->cancelled = true;
    m_asrDownloader->cancel();
    m_llmDownloader->cancel();
}

bool SetupRunner::owns(const std::shared_ptr<Control> &control) const
{
    return m_active == control && control->listGeneration == m_listGeneration;
}

void SetupRunner::ended(const std::shared_ptr<Control> &control)
{
    const bool current = owns(control);
    if (m_active && m_active != control)
        return; // a run that was let go of: another one is under way
    m_active.reset();
    if (current) {
        setRunning(false);
        return;
    }
    // A superseded run: hand over to the run that waited for it.
    if (QPointer<AppState> app = m_pendingRun) {
        m_pendingRun.clear();
        begin(*app);
    } else {
        setRunning(false);
    }
}

QCoro::Task<void> SetupRunner::loop(QPointer<SetupRunner> self, QPointer<AppState> app,
                                    std::shared_ptr<ModelDownloader> asrDownloader,
                                    std::shared_ptr<ModelDownloader> llmDownloader, Settings settings,
                                    std::shared_ptr<Control> control)
{
    // Started from a click and never awaited: nothing may escape.
    try {
        const int count = self ? int(self->m_items.size()) : 0;
        for (int index = 0; index < count; ++index) {
            if (!self || !app || !self->owns(control))
                break;
            // The list is the one this run started with (same generation), so
            // positions are still valid.
            const Item &item = self->m_items.at(index);
            if (item.state.kind == State::Kind::done)
                continue;
            if (control->cancelled) {
                self->ended(control);
                co_return;
            }
            const QString id = item.id;
            self->changeItem(index, [](Item &it) {
                it.state = State::running();
                it.note.reset();
            });
            // Whoever heard of it may have started a new list already.
            if (!self->owns(control))
                break;

            const bool speech = self->m_asr && self->m_asr->name == id;
            const bool local = !speech && self->m_llm && self->m_llm->file == id;
            bool installed = true;
            if (speech) {
                app->rescanModels();
                const QList<ASRModel> &models = app->availableModels();
                installed =
                    std::any_of(models.cbegin(), models.cend(), [&](const ASRModel &m) { return m.name == id; });
            } else if (local) {
                installed = LocalLLM::isInstalled(id, settings.supportDir);
            }

            if (!installed) {
                // The models page may be fetching the same model already;
                // "重试" after it has finished finds the model installed.
                if (!AppActivity::of(*app).claimModelDownload(id)) {
                    const QString message = AppActivity::downloadRunningMessage.arg(id);
                    self->changeItem(index, [&](Item &it) { it.state = State::failed(message); });
                    self->ended(control);
                    co_return;
                }
                std::exception_ptr failure;
                try {
                    co_await download(self, asrDownloader, llmDownloader, settings, id, speech);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (app)
                    AppActivity::of(*app).releaseModelDownload(id);
                if (!self || !self->owns(control)) {
                    if (self)
                        self->ended(control);
                    co_return;
                }
                if (failure) {
                    const bool cancelled = isCancellation(failure);
                    const QString message = errorText(failure);
                    const int at = self->indexOf(id);
                    self->changeItem(at, [&](Item &it) {
                        // A failure keeps the last note (a retry note may
                        // still explain it); a cancel simply waits again.
                        it.state = cancelled ? State::pending() : State::failed(message);
                    });
                    self->ended(control);
                    co_return;
                }
            }
            const int at = self->indexOf(id);
            self->changeItem(at, [](Item &it) {
                it.progress = 1.0;
                it.note.reset();
                it.state = State::done();
            });
        }
        if (self && self->owns(control) && app)
            app->rescanModels();
    } catch (...) {
        // Only the rescan or a list change can get here; the run just ends.
    }
    if (self)
        self->ended(control);
}

QCoro::Task<void> SetupRunner::download(QPointer<SetupRunner> self, std::shared_ptr<ModelDownloader> asrDownloader,
                                        std::shared_ptr<ModelDownloader> llmDownloader, Settings settings, QString id,
                                        bool speech)
{
    // The downloader calls back on the GUI thread here, where the pointer
    // may be read; the updates themselves are queued by the setters.
    const ModelDownloader::RetryHandler onRetry = [self, id](int retry, const LarkError &) {
        if (self)
            self->setNote(id, DownloadRetry::note(retry));
    };
    const ModelDownloader::ProgressHandler progress = [self, id](double value) {
        if (self)
            self->setProgress(id, value);
    };
    if (speech) {
        const CatalogModel model = *self->m_asr;
        co_await asrDownloader->download(model, settings.modelsDir, settings.mirror, settings.hfMirror, onRetry,
                                         progress);
    } else {
        const LocalLLMModel model = *self->m_llm;
        const QUrl from = LocalLLM::downloadURL(model.repo, model.file, settings.hfMirror);
        const QString to = LocalLLM::modelPath(model.file, settings.supportDir);
        co_await llmDownloader->downloadFile(from, to, model.size, onRetry, progress);
    }
}

int SetupRunner::indexOf(const QString &id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id)
            return i;
    return -1;
}

void SetupRunner::setItems(QList<Item> items)
{
    assign(m_items, std::move(items), Field::Items);
}

void SetupRunner::changeItem(int index, const std::function<void(Item &)> &change)
{
    if (index < 0 || index >= m_items.size())
        return;
    QList<Item> items = m_items;
    change(items[index]);
    if (items[index].state.kind != State::Kind::running && items[index].id == m_progressItem)
        m_progressThrottle.discard();
    setItems(std::move(items));
}

void SetupRunner::setRunning(bool running)
{
    assign(m_isRunning, running, Field::IsRunning);
}

void SetupRunner::setProgress(const QString &id, double value)
{
    QMetaObject::invokeMethod(
        this, [this, id, value] { applyProgress(id, value); }, Qt::QueuedConnection);
}

void SetupRunner::setNote(const QString &id, const QString &text)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, text] {
            const int index = indexOf(id);
            if (index < 0 || m_items.at(index).state.kind != State::Kind::running)
                return;
            // Progress held back from before the note is older than it.
            if (id == m_progressItem)
                m_progressThrottle.discard();
            changeItem(index, [&](Item &it) { it.note = text; });
        },
        Qt::QueuedConnection);
}

void SetupRunner::applyProgress(const QString &id, double value)
{
    const int index = indexOf(id);
    // Late reports of a finished, failed or cancelled download change nothing.
    if (index < 0 || m_items.at(index).state.kind != State::Kind::running)
        return;
    if (id != m_progressItem) {
        m_progressItem = id;
        m_progressThrottle.restart();
    }
    m_progressThrottle.report(value);
}

void SetupRunner::showProgress(double value)
{
    const int index = indexOf(m_progressItem);
    // A value held back for an item that has ended since changes nothing.
    if (index < 0 || m_items.at(index).state.kind != State::Kind::running)
        return;
    changeItem(index, [value](Item &it) {
        it.progress = value;
        it.note.reset();
    });
}

std::optional<QString> SetupRunner::readyASR() const
{
    if (!m_asr)
        return std::nullopt;
    const int index = indexOf(m_asr->name);
    if (index >= 0 && m_items.at(index).state.kind == State::Kind::done)
        return m_asr->name;
    return std::nullopt;
}

std::optional<QString> SetupRunner::readyLLM() const
{
    if (!m_llm)
        return std::nullopt;
    const int index = indexOf(m_llm->file);
    if (index >= 0 && m_items.at(index).state.kind == State::Kind::done)
        return m_llm->file;
    return std::nullopt;
}

bool SetupRunner::allDone() const
{
    return !m_items.isEmpty() && std::all_of(m_items.cbegin(), m_items.cend(), [](const Item &item) {
        return item.state.kind == State::Kind::done;
    });
}

} // namespace lark
