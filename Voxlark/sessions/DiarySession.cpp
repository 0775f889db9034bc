/*
 * Carries one diary attempt from the writing page through a recorded take to its graded result, or
 * fills the same fields from a saved attempt. start() and stop() hand the audio work to m_take,
 * while enterStep() turns the steps of a take into phases; stop() then stores the texts and calls
 * score(). The entry, transcript, report and message line live in m_spoken, and the rest in fields
 * of the session. The phase decides which operation may run, and isBusy() keeps retry(), open()
 * and retranscribe() out while work on a finished attempt is under way.
 */
#include "sessions/DiarySession.h"

#include "audio/SpeechRecorder.h"
#include "sessions/DiaryTake.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "util/ErrorText.h"

#include <QNetworkAccessManager>

namespace lark {

std::shared_ptr<DiarySession> DiarySession::create(AppState &app, MediaPlayerFactory players)
{
    // The last reference may be dropped inside a coroutine or slot of the session itself.
    // deleteLater() leaves the object in place until control is back in the event loop, which a
    // plain delete would not.
    return std::shared_ptr<DiarySession>(new DiarySession(app, std::move(players)),
                                         [](DiarySession *session) { session->deleteLater(); });
}

DiarySession::DiarySession(AppState &app, MediaPlayerFactory players)
    : m_app(app), m_network(new QNetworkAccessManager(this)),
      m_spoken(*this, SpokenTakeReport::fieldsOf<DiarySession>()),
      m_take(app, ModuleKind::diary, *this, std::move(players))
{
    // "无法开始录音：正在迁移…" holds only while the data moves.
    AppActivity::onMoveEnded(app, this, [this] {
        // Only the refusal caused by the move is cleared; another message that has replaced it
        // stays.
        if (AppActivity::isMoveRefusal(m_spoken.message()))
            setMessage(std::nullopt);
    });
}

DiarySession::~DiarySession() = default;

// ---- Fields ------------------------------------------------------------------

void DiarySession::setPhase(Phase phase)
{
    assign(m_phase, phase, Field::Phase);
}

void DiarySession::setWork(QString work)
{
    assign(m_work, std::move(work), Field::Work);
}

void DiarySession::setMode(SpeakMode mode)
{
    assign(m_mode, mode, Field::Mode);
}

void DiarySession::setIntroStyle(SpeakStyle style)
{
    assign(m_introStyle, style, Field::IntroStyle);
}

void DiarySession::setReportStyle(SpeakStyle style)
{
    assign(m_reportStyle, style, Field::ReportStyle);
}

void DiarySession::setTopic(QString topic)
{
    assign(m_topic, std::move(topic), Field::Topic);
}

void DiarySession::setEvaluation(std::optional<DiaryEvaluation> evaluation)
{
    assign(m_evaluation, std::move(evaluation), Field::Evaluation);
}

void DiarySession::setPolished(std::optional<QString> polished)
{
    assign(m_polished, std::move(polished), Field::Polished);
}

void DiarySession::setIsTranscribing(bool on)
{
    assign(m_isTranscribing, on, Field::IsTranscribing);
}

void DiarySession::setIsPolishing(bool on)
{
    assign(m_isPolishing, on, Field::IsPolishing);
}

// ---- Derived values ----------------------------------------------------------

std::optional<SpeakStyle> DiarySession::style() const
{
    return DiaryTake::style(m_mode, m_introStyle, m_reportStyle);
}

int DiarySession::targetSeconds() const
{
    return DiaryTake::targetSeconds(m_mode, style(), m_app.config()[ModuleKind::diary].durationMinutes);
}

bool DiarySession::isBusy() const
{
    // A take being prepared or recorded does not count as busy here, so callers that must exclude
    // one also check m_phase.
    return m_isTranscribing || m_isPolishing || m_spoken.isReporting();
}

bool DiarySession::canStart() const
{
    return DiaryTake::canStart(m_mode, m_work, m_topic);
}

QString DiarySession::rawMaterial() const
{
    return DiaryTake::rawMaterial(m_mode, m_work, m_topic);
}

QString DiarySession::workForLLM() const
{
    return DiaryTake::workForLLM(m_mode, m_work);
}

// The directory identifies an attempt. Work that was suspended compares it before touching the
// page, and without an entry the answer is false.
bool DiarySession::shows(const QString &directory) const
{
    return m_spoken.entry() && m_spoken.entry()->directory == directory;
}

// ---- Takes -------------------------------------------------------------------

HistoryStore DiarySession::historyStore() const
{
    return m_take.historyStore();
}

// Clears what belongs to a result but leaves the notes, topic, mode and styles, which lets retry()
// record again from the same material. The held take is settled before its fields go. The message
// line is cleared last, so a caller that wants to show a message has to set it afterwards.
void DiarySession::resetResult()
{
    m_take.settleHeld();
    m_spoken.setLiveText(QString());
    m_spoken.setTranscript(QString());
    setLevel(0);
    setEntry(std::nullopt);
    m_spoken.setMetrics(std::nullopt);
    setEvaluation(std::nullopt);
    setPolished(std::nullopt);
    m_spoken.setReport(std::nullopt);
    setMessage(std::nullopt);
}

bool DiarySession::saveHeldTake()
{
    return m_take.saveHeld(DiaryTake::unsavedNote);
}

void DiarySession::enterStep(TakeLifecycle::Step step)
{
    // The old result goes before the phase changes, so whoever reacts to the new phase does not
    // find the previous attempt's text or scores.
    if (step == TakeLifecycle::Step::preparing)
        resetResult();
    setPhase(TakeLifecycle::phaseFor(step, Phase::writing));
}

void DiarySession::recognized()
{
    // In other phases an update arriving late is ignored; it would otherwise put live text back
    // after resetResult() had emptied it.
    if (m_phase == Phase::recording || m_phase == Phase::scoring)
        m_spoken.setLiveText(m_app.recorder().liveText());
}

QCoro::Task<void> DiarySession::start()
{
    // The caller may keep no handle, so the coroutine holds the session itself until it ends,
    // across each suspension.
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (m_phase != Phase::writing || !canStart())
        co_return;
    const std::optional<ASRModel> model = m_app.model(ModuleKind::diary);
    if (!model) {
        setMessage(DiaryTake::noModelMessage);
        co_return;
    }
    // The attempt records the mode, the style and the topic it was started
    // with, whatever the editors show by the time it is judged.
    const SpeakMode mode = m_mode;
    const std::optional<SpeakStyle> takeStyle = style();
    const QString topic = m_topic;
    const TakeLifecycle::Opening opening{*model, std::nullopt, [mode, takeStyle, topic](const RecordMeta &meta) {
                                             return DiaryTake::startedMeta(meta, mode, takeStyle, topic);
                                         }};
    // Passed as a weak reference because m_take is a member of this session: a shared pointer
    // stored there would keep the session alive for good.
    const std::weak_ptr<DiarySession> owner = weak_from_this();
    QCoro::Task<bool> starting = m_take.start(opening, owner);
    co_await std::move(starting);
}

QCoro::Task<void> DiarySession::stop()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (!m_spoken.entry())
        co_return;
    // Copied before the suspension, since the entry in m_spoken can change or be cleared while the
    // recorder finishes.
    const RecordEntry entry = *m_spoken.entry();
    QCoro::Task<std::optional<SpeechRecorder::Take>> stopping = m_take.stop();
    const std::optional<SpeechRecorder::Take> stopped = co_await std::move(stopping);
    if (!stopped)
        co_return;
    const SpeechRecorder::Take &take = *stopped;
    const QString text = DiaryTake::text(take.updates);
    // A refused take ends here, before its transcript is shown or any text is written; the reason
    // goes along to m_take.
    if (const std::optional<QString> why = DiaryTake::refusal(take.duration, text)) {
        m_take.drop(*why);
        co_return;
    }

    m_spoken.showTranscript(text, take.duration);
    // The take is of the mode it started in, which "meta.json" holds: the
    // notes are kept, and the grading chosen, by that mode, even when the
    // editors were switched while it was recorded. The page shows it so.
    const SpeakMode takeMode = entry.meta.speakMode.value_or(m_mode);
    setMode(takeMode);
    // The saved style says itself which of the two style fields it belongs to. The other field
    // keeps the learner's choice for its own mode.
    if (const std::optional<SpeakStyle> takeStyle = entry.meta.speakStyle) {
        if (speakStyle::mode(*takeStyle) == SpeakMode::intro)
            setIntroStyle(*takeStyle);
        else
            setReportStyle(*takeStyle);
    }
    if (takeMode == SpeakMode::topic)
        setTopic(entry.meta.topic.value_or(QString()));
    const std::optional<ASRModel> speechModel = m_app.model(ModuleKind::diary);
    const RecordMeta meta = DiaryTake::acceptedMeta(
        entry.meta, take.duration, speechModel ? std::optional<QString>(speechModel->name) : std::nullopt);
    const RecordEntry saved(meta, entry.directory);
    const HistoryStore store = historyStore();
    // A topic take has no notes, so no work file is written for it at all. For the other modes the
    // notes are written even when empty.
    const std::optional<QString> work = takeMode == SpeakMode::topic ? std::nullopt : std::optional<QString>(m_work);
    // Everything is captured by value, so the save can be repeated later through saveHeldTake()
    // and still writes this take, whatever the editors hold by then.
    const UnsavedTake::Save save = [store, work, text, saved] {
        // "meta.json" last: the history lists an attempt by it, so a take
        // whose texts could not be written never shows up as complete.
        if (work)
            store.saveText(*work, DiaryTake::workFile, saved);
        store.saveText(text, DiaryTake::transcriptFile, saved);
        store.save(saved.meta, saved.directory);
        store.finishTake(saved);
    };
    const std::optional<QString> saveFailure = m_take.keep(saved, save);
    // Set whether or not the save succeeded, since the page shows the attempt in both cases.
    setEntry(saved);
    if (saveFailure) {
        // Grading would clear this line and show a fresh evaluation over a
        // record that is not complete on disk; the learner must see what
        // went wrong. "重新评价" saves the take first, then grades it.
        setMessage(TakeLifecycle::withUnfinishedAudio(
            take, TakeLifecycle::saveFailedMessage(*saveFailure, DiaryTake::unsavedNote)));
        setPhase(Phase::done);
        co_return;
    }
    QCoro::Task<void> grading = score();
    co_await std::move(grading);
    // Grading began by clearing the line; the unfinished audio file is
    // still news.
    setMessage(TakeLifecycle::withUnfinishedAudio(take, m_spoken.message()));
}

QCoro::Task<void> DiarySession::cancel()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    QCoro::Task<void> cancelling = m_take.cancel();
    co_await std::move(cancelling);
}

QCoro::Task<void> DiarySession::retry()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    // Only a finished attempt with no work running on it can be repeated.
    if (m_phase != Phase::done || isBusy())
        co_return;
    m_take.playback().stop();
    resetResult();
    // start() returns at once in any phase but writing, so this has to come first. If start() then
    // finds no model, the page stays in writing with the notes intact and the message showing.
    setPhase(Phase::writing);
    co_await start();
}

bool DiarySession::startNew()
{
    // Refused while a take is under way, with nothing changed. Otherwise the notes and topic are
    // emptied, while the mode and styles stay as chosen.
    if (m_phase == Phase::preparing || m_phase == Phase::recording || m_phase == Phase::scoring)
        return false;
    m_take.playback().stop();
    setWork(QString());
    setTopic(QString());
    resetResult();
    setPhase(Phase::writing);
    return true;
}

// Shows a saved attempt in place of the current page. It returns false, changing nothing, for
// another module's entry, while work is running, or when the page holds something unfinished.
bool DiarySession::open(const RecordEntry &entry)
{
    if (entry.meta.module != ModuleKind::diary || isBusy())
        return false;
    if (m_phase != Phase::done) {
        // Writing in progress is not overwritten. Notes of only spaces count as blank, so with an
        // empty topic the attempt opens; a single typed word in the notes, or any character in the
        // topic, refuses it.
        const bool blankPage = m_phase == Phase::writing && m_work.trimmed().isEmpty() && m_topic.isEmpty();
        if (!blankPage)
            return false;
    }
    m_take.playback().stop();
    resetResult();
    // Must follow resetResult(), which clears the entry.
    setEntry(entry);
    setMode(entry.meta.speakMode.value_or(SpeakMode::diary));
    if (const std::optional<SpeakStyle> saved = entry.meta.speakStyle) {
        if (speakStyle::mode(*saved) == SpeakMode::intro)
            setIntroStyle(*saved);
        else
            setReportStyle(*saved);
    }
    setTopic(entry.meta.topic.value_or(QString()));

    const HistoryStore store = historyStore();
    // A text that cannot be loaded shows as empty instead of stopping the attempt from opening.
    setWork(store.loadText(DiaryTake::workFile, entry).value_or(QString()));
    const QString transcript = store.loadText(DiaryTake::transcriptFile, entry).value_or(QString());
    m_spoken.showTranscript(transcript, entry.meta.durationSeconds);
    // The shape is checked first because toObject() turns any other value into an empty object,
    // which would reach fromJson() as if it were data.
    setEvaluation(store.load(DiaryTake::evaluationFile, entry, [](const QJsonValue &value) {
        if (!value.isObject())
            throw DecodeError(QStringLiteral("llm.json 不是对象"));
        return DiaryEvaluation::fromJson(value.toObject());
    }));
    setPolished(store.loadText(DiaryTake::polishedFile, entry));
    m_spoken.setReport(store.load(DiaryTake::reportFile, entry, [](const QJsonValue &value) {
        if (!value.isObject())
            throw DecodeError(QStringLiteral("report.json 不是对象"));
        return SpeechReport::fromJson(value.toObject());
    }));
    // Set last, so the fields are already filled when the page learns that the attempt is done.
    setPhase(Phase::done);
    return true;
}

// Recognizes the saved recording again with the model configured now. The old transcript is
// replaced only when recognition succeeded, gave enough speech and the attempt is still on the
// page.
QCoro::Task<void> DiarySession::retranscribe()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (m_phase != Phase::done || !m_spoken.entry() || isBusy())
        co_return;
    const std::optional<ASRModel> model = m_app.model(ModuleKind::diary);
    if (!model) {
        setMessage(DiaryTake::noModelMessage);
        co_return;
    }
    // A take whose files were not all written is saved first, because the steps below work on its
    // folder. If that fails, nothing is transcribed.
    if (!saveHeldTake())
        co_return;
    // From here isBusy() is true, which turns away a second call as well as retry() and open().
    // Both try blocks below catch their errors so that the flag is cleared at the end.
    setIsTranscribing(true);
    setMessage(std::nullopt);
    m_take.playback().stop();
    const RecordEntry entry = *m_spoken.entry();

    std::optional<QString> failure;
    QString text;
    try {
        const QString audio = entry.audioURL();
        const RecognizerOptions options = m_app.config()[ModuleKind::diary].asrOptions;
        QCoro::Task<QList<ASRUpdate>> transcribing = m_app.recorder().transcribe(audio, *model, options);
        const QList<ASRUpdate> updates = co_await std::move(transcribing);
        text = DiaryTake::text(updates);
    } catch (const std::exception &) {
        // Kept as text instead of being shown at once, because whether the page still shows this
        // attempt is decided once for all outcomes below.
        failure = errorText(std::current_exception());
    }
    // The page moved on to another attempt meanwhile (nothing the page
    // offers allows it, but nothing forbids it either): this attempt's files
    // keep what they had, and the result shown is not touched.
    const bool current = shows(entry.directory);
    if (failure) {
        if (current)
            setMessage(DiaryTake::retranscribeFailedPrefix + *failure);
    } else if (!DiaryTake::enoughSpeech(text)) {
        if (current)
            setMessage(DiaryTake::retranscribeTooLittleMessage);
    } else if (current) {
        RecordMeta meta = entry.meta;
        // Only the model name changes; the duration and the other details describe the same
        // recording and stay.
        meta.asrModel = model->name;
        const RecordEntry updated(meta, entry.directory);
        const HistoryStore store = historyStore();
        try {
            // The transcript first, "meta.json" (what the history lists)
            // last; the page changes only once both are written.
            replaceTranscript(store, updated, text, meta);
            m_spoken.showTranscript(text, entry.meta.durationSeconds);
            setEntry(updated);
            // Reached only after both files are written, so a failed replacement does not announce
            // a change in the history.
            m_app.bumpHistoryRevision();
            setMessage(DiaryTake::retranscribedMessage(model->name));
        } catch (const std::exception &) {
            // Should the old transcript not have come back, the page shows
            // the one the folder holds.
            if (const std::optional<QString> onDisk = transcriptOnDisk(store, entry);
                onDisk && *onDisk != m_spoken.transcript()) {
                m_spoken.showTranscript(*onDisk, entry.meta.durationSeconds);
            }
            setMessage(DiaryTake::retranscribeFailedPrefix + errorText(std::current_exception()));
        }
    }
    // Cleared on each outcome, also when the page has moved on to another attempt.
    setIsTranscribing(false);
}

} // namespace lark
