// The take operations of RetellSession: recording, keeping or dropping,
// saving, grading, the analysis report, re-recognition and reopening.
#include "audio/SpeechRecorder.h"
#include "sessions/RetellSession.h"
#include "sessions/RetellTake.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "util/ErrorText.h"

namespace lark {

bool RetellSession::saveHeldTake()
{
    return m_take.saveHeld(RetellTake::unsavedNote);
}

void RetellSession::enterStep(TakeLifecycle::Step step)
{
    if (step == TakeLifecycle::Step::preparing)
        resetState();
    setPhase(TakeLifecycle::phaseFor(step, Phase::ready));
}

void RetellSession::recognized()
{
    if (m_phase == Phase::recording)
        m_spoken.setLiveText(m_app.recorder().liveText());
}

QCoro::Task<void> RetellSession::start()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (!m_source || m_phase != Phase::ready)
        co_return;
    const std::optional<ASRModel> model = m_app.model(ModuleKind::retell);
    if (!model) {
        setMessage(RetellProcessing::noSpeechModelMessage);
        co_return;
    }
    // A retelling of a read passage follows that attempt.
    const TakeLifecycle::Opening opening{*model, m_source->parentID, {}};
    const std::weak_ptr<RetellSession> owner = weak_from_this();
    QCoro::Task<bool> starting = m_take.start(opening, owner);
    co_await std::move(starting);
}

QCoro::Task<void> RetellSession::stop()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (!m_source || !m_spoken.entry())
        co_return;
    const RetellSource source = *m_source;
    const RecordEntry entry = *m_spoken.entry();
    QCoro::Task<std::optional<SpeechRecorder::Take>> stopping = m_take.stop();
    const std::optional<SpeechRecorder::Take> stopped = co_await std::move(stopping);
    if (!stopped)
        co_return;
    const SpeechRecorder::Take &take = *stopped;
    const QString text = RetellTake::transcript(take.updates);
    const RetellMode mode = m_mode;
    if (const std::optional<QString> why = RetellTake::refusal(take.duration, text, mode)) {
        m_take.drop(*why);
        co_return;
    }

    m_spoken.showTranscript(text, take.duration);
    const std::optional<ASRModel> speechModel = m_app.model(ModuleKind::retell);
    const std::optional<QString> asrName = speechModel ? std::optional<QString>(speechModel->name) : std::nullopt;
    const RecordMeta meta = RetellTake::keptMeta(entry.meta, take.duration, source.source, mode, asrName);
    const RecordEntry kept(meta, entry.directory);
    const HistoryStore store = historyStore();
    const UnsavedTake::Save save = [store, text, kept] {
        // "meta.json" last: the history lists the attempt by it, so an
        // attempt whose transcript is missing never shows up as kept.
        store.saveText(text, QStringLiteral("transcript.txt"), kept);
        store.save(kept.meta, kept.directory);
        store.finishTake(kept);
    };
    std::optional<QString> saveFailure = m_take.keep(kept, save);
    if (saveFailure)
        saveFailure = TakeLifecycle::saveFailedMessage(*saveFailure, RetellTake::unsavedNote);
    setEntry(kept);
    if (saveFailure) {
        // Grading now would clear the line and show an evaluation of an
        // attempt that is not on disk as kept; grading it on purpose saves
        // it first.
        setMessage(TakeLifecycle::withUnfinishedAudio(take, *saveFailure));
        setPhase(Phase::done);
        co_return;
    }
    QCoro::Task<void> grading = score();
    co_await std::move(grading);
    // Grading began by clearing the line; the unfinished audio file is
    // still news.
    setMessage(TakeLifecycle::withUnfinishedAudio(take, m_spoken.message()));
}

QCoro::Task<void> RetellSession::score()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    // Grading a take still being set up or recorded would leave it running
    // with nothing able to stop it.
    if (!m_spoken.entry() || m_phase == Phase::preparing || m_phase == Phase::recording)
        co_return;
    // An evaluation is only ever shown for an attempt that is in the history.
    if (!saveHeldTake())
        co_return;
    setPhase(Phase::scoring);
    setMessage(std::nullopt);
    const RecordEntry entry = *m_spoken.entry();
    const QString transcript = m_spoken.transcript();

    std::optional<RetellEvaluation> evaluation;
    std::optional<QString> failure;
    try {
        QCoro::Task<RetellEvaluation> grading = RetellProcessing::score(entry, transcript, m_app, m_network);
        RetellEvaluation graded = co_await std::move(grading);
        evaluation = std::move(graded);
    } catch (const RetellProcessing::NotConfigured &e) {
        failure = e.message();
    } catch (const std::exception &) {
        failure = RetellTake::scoreFailedMessage(errorText(std::current_exception()));
    }
    if (evaluation) {
        setEvaluation(evaluation);
        const QList<RecordEntry> day = historyStore().records(entry.meta.date);
        for (const RecordEntry &saved : day) {
            if (saved.meta.id == entry.meta.id) {
                // Only while the attempt graded is still the one shown.
                if (m_spoken.entry() && m_spoken.entry()->id() == entry.id())
                    setEntry(saved);
                break;
            }
        }
        m_app.bumpHistoryRevision();
    } else {
        setMessage(failure);
    }
    setPhase(Phase::done);
}

QCoro::Task<void> RetellSession::analyze()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (m_phase != Phase::done || !m_spoken.entry() || m_spoken.isReporting())
        co_return;
    if (!saveHeldTake())
        co_return;
    const RecordEntry entry = *m_spoken.entry();
    const QString entryID = entry.id();
    const QString transcript = m_spoken.transcript();
    AppState *app = &m_app;
    QNetworkAccessManager *network = m_network;

    std::optional<RetellProcessing::Report> report;
    std::optional<QString> failure;
    try {
        // The analysis saves the report with its own attempt.
        QCoro::Task<RetellProcessing::Report> writing = m_spoken.write<RetellProcessing::Report>(
            [entry, transcript, app, network](PartialHandler onPartial) {
                return RetellProcessing::analyze(entry, transcript, *app, network, std::move(onPartial));
            },
            weak_from_this());
        RetellProcessing::Report written = co_await std::move(writing);
        report = std::move(written);
    } catch (const RetellProcessing::NotConfigured &e) {
        failure = e.message();
    } catch (const std::exception &) {
        failure = RetellTake::analyzeFailedPrefix + errorText(std::current_exception());
    }
    // The report is shown only while its attempt is still the one on
    // screen.
    if (!m_spoken.entry() || m_spoken.entry()->id() != entryID)
        co_return;
    if (report) {
        if (const auto *speech = std::get_if<SpeechReport>(&*report))
            m_spoken.setReport(*speech);
        else
            setBriefReport(std::get<BriefReport>(*report));
    } else {
        setMessage(failure);
    }
}

QCoro::Task<void> RetellSession::cancel()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    QCoro::Task<void> cancelling = m_take.cancel();
    co_await std::move(cancelling);
}

QCoro::Task<void> RetellSession::retranscribe()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (m_phase != Phase::done || !m_spoken.entry() || m_spoken.isReporting())
        co_return;
    if (!saveHeldTake())
        co_return;
    setPhase(Phase::scoring);
    setMessage(std::nullopt);
    const RecordEntry entry = *m_spoken.entry();

    std::optional<RetellProcessing::Retranscription> result;
    std::optional<QString> failure;
    try {
        QCoro::Task<RetellProcessing::Retranscription> recognising = RetellProcessing::retranscribe(entry, m_app);
        RetellProcessing::Retranscription done = co_await std::move(recognising);
        result = std::move(done);
    } catch (const RetellProcessing::NotConfigured &e) {
        failure = e.message();
    } catch (const std::exception &) {
        failure = RetellTake::retranscribeFailedPrefix + errorText(std::current_exception());
    }
    if (result) {
        m_spoken.showTranscript(result->text, result->meta.durationSeconds);
        setEntry(RecordEntry(result->meta, entry.directory));
        m_app.bumpHistoryRevision();
        setMessage(RetellTake::retranscribedMessage);
    } else {
        // A failed save may have left the new transcript behind after all:
        // the page shows what the attempt's folder holds.
        if (const std::optional<QString> onDisk = transcriptOnDisk(historyStore(), entry);
            onDisk && *onDisk != m_spoken.transcript() && m_spoken.entry()
            && m_spoken.entry()->directory == entry.directory) {
            m_spoken.showTranscript(*onDisk, entry.meta.durationSeconds);
        }
        setMessage(failure);
    }
    setPhase(Phase::done);
}

bool RetellSession::open(const RecordEntry &entry)
{
    if (isBusy() || entry.meta.module != ModuleKind::retell || !entry.meta.source)
        return false;
    m_take.playback().stop();
    const RetellSource source{entry.meta.parentID, *entry.meta.source};
    m_guideLoader->setPassage(source.source);
    setSource(source);
    resetState();
    // The mode of the record, without the guide load a mode change starts:
    // reopening loads no guide.
    assign(m_mode, entry.meta.retellMode.value_or(RetellMode::normal), Field::Mode);
    setEntry(entry);
    const HistoryStore store = historyStore();
    const QString transcript = store.loadText(QStringLiteral("transcript.txt"), entry).value_or(QString());
    m_spoken.showTranscript(transcript, entry.meta.durationSeconds);
    setEvaluation(store.load(QStringLiteral("llm.json"), entry, [](const QJsonValue &value) {
        if (!value.isObject())
            throw DecodeError(QStringLiteral("llm.json 不是 JSON 对象"));
        return RetellEvaluation::fromJson(value.toObject());
    }));
    if (const std::optional<RetellProcessing::Report> report = RetellProcessing::loadReport(entry, m_app)) {
        if (const auto *speech = std::get_if<SpeechReport>(&*report))
            m_spoken.setReport(*speech);
        else
            setBriefReport(std::get<BriefReport>(*report));
    }
    setPhase(Phase::done);
    return true;
}

bool RetellSession::backToChoosing()
{
    // The page offers it only in ready and done; from a running take it
    // would orphan the recorder.
    if (isBusy())
        return false;
    m_take.playback().stop();
    setSource(std::nullopt);
    m_guideLoader->setPassage(std::nullopt);
    resetState();
    loadRecent();
    setPhase(Phase::choosing);
    return true;
}

} // namespace lark
