// The three language-model steps of the spoken-practice session: grading,
// polishing and the analysis report of the current take.
#include "sessions/DiarySession.h"

#include "evaluation/DiaryScorer.h"
#include "evaluation/SpeechReporter.h"
#include "evaluation/TextPolisher.h"
#include "llm/LLMClient.h"
#include "sessions/DiaryTake.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "util/ErrorText.h"

namespace lark {

namespace {

// What the report of a take is written from, taken when it starts: the
// editors may change while it is written.
struct DiaryReportRequest {
    // Held by value apart from the network manager, which belongs to the session; the self pointer
    // in analyze() keeps that session alive while the report is written.
    LLMProfile profile;
    QNetworkAccessManager *network;
    ChatLimits limits;
    QString label;
    QString material;
    QString transcript;
    SpeechMetrics metrics;
    PromptTemplate tmpl;
};

// A coroutine of its own, holding the client it talks through for as long as
// the report is written.
QCoro::Task<SpeechReport> writeDiaryReport(DiaryReportRequest request, PartialHandler onPartial)
{
    // The request is a by-value parameter, so label, material, transcript and template live in
    // this coroutine's frame next to the client while the reporter is awaited, whatever becomes of
    // the caller's copy.
    LLMClient client(request.profile, request.network);
    client.setLimits(request.limits);
    QCoro::Task<SpeechReport> writing =
        SpeechReporter::analyze(request.label, request.material, request.transcript, request.metrics, request.tmpl,
                                client, std::move(onPartial));
    SpeechReport written = co_await std::move(writing);
    co_return written;
}

} // namespace

// Grades in three stages: check and save the take, ask the model with copies of everything it
// needs, then show and store the outcome. A call without an entry or metrics, or with a held take
// that still cannot be saved, returns before the phase is touched.
QCoro::Task<void> DiarySession::score()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (!m_spoken.entry() || !m_spoken.metrics())
        co_return;
    // An evaluation is only ever shown for an attempt that is in the history.
    if (!saveHeldTake())
        co_return;
    setPhase(Phase::scoring);
    setMessage(std::nullopt);
    // Looked up only after saveHeldTake(), because the message for a missing profile tells the
    // learner that recording and transcript are already saved.
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::diary);
    if (!profile) {
        setMessage(DiaryTake::noScoreProfileMessage);
        setPhase(Phase::done);
        co_return;
    }
    // Copied before the first suspension: the page's fields can change during the await, and the
    // directory in this copy later tells whether the page still shows the same attempt.
    const RecordEntry entry = *m_spoken.entry();
    const SpeakMode mode = m_mode;
    const PromptTemplate tmpl = DiaryTake::gradingTemplate(mode, style(), m_app.config()[ModuleKind::diary].prompt);
    // Must agree with the choice of scorer below: evaluateTopic() gets the bare topic,
    // evaluateWork() the notes, with the fixed note standing in for a blank diary.
    const QString material = mode == SpeakMode::topic ? m_topic : workForLLM();
    const QString transcript = m_spoken.transcript();
    const SpeechMetrics metrics = *m_spoken.metrics();

    // Both can end up set: a grading that arrives but cannot be written stays on the page, and the
    // write error is reported beside it.
    std::optional<DiaryEvaluation> evaluation;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        client.setLimits(m_app.services().chatLimits);
        QCoro::Task<DiaryEvaluation> grading =
            mode == SpeakMode::topic ? DiaryScorer::evaluateTopic(material, transcript, metrics, tmpl, client)
                                     : DiaryScorer::evaluateWork(material, transcript, metrics, tmpl, client);
        DiaryEvaluation graded = co_await std::move(grading);
        evaluation = std::move(graded);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }
    // Nothing the page offers moves it to another attempt while a grading
    // runs; should it happen, the grading still belongs to its own files.
    const bool current = shows(entry.directory);
    if (evaluation) {
        if (current)
            setEvaluation(*evaluation);
        // Built on the metadata copied at the start, not on the entry now shown, so the scores
        // cannot land in another attempt's record.
        const RecordMeta meta = DiaryTake::gradedMeta(entry.meta, *evaluation, profile->model, tmpl);
        try {
            // "llm.json" first: the history shows a total from "meta.json",
            // which must not promise an evaluation that is not there.
            const HistoryStore store = historyStore();
            store.save(evaluation->toJson(), DiaryTake::evaluationFile, entry);
            store.save(meta, entry.directory);
            // Reached only when both writes succeeded; after a failed one the page keeps its
            // earlier entry, without the new total.
            if (current)
                setEntry(RecordEntry(meta, entry.directory));
            // Not tied to the page still showing the attempt: the files in the history have
            // changed either way.
            m_app.bumpHistoryRevision();
        } catch (const std::exception &) {
            failure = errorText(std::current_exception());
        }
    }
    // Phase and message belong to whatever the page shows now, so a grading for another attempt
    // leaves them alone.
    if (!current)
        co_return;
    if (failure)
        setMessage(DiaryTake::scoreFailedMessage(*failure));
    setPhase(Phase::done);
}

// Same pattern as score(), but it runs within the done phase and marks its progress with a flag.
// The profile is checked before the held take is saved, so a missing one changes nothing except
// the message.
QCoro::Task<void> DiarySession::polish()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (m_phase != Phase::done || !m_spoken.entry() || isBusy())
        co_return;
    const std::optional<LLMProfile> profile = m_app.config().polishProfile();
    if (!profile) {
        setMessage(DiaryTake::noPolishProfileMessage);
        co_return;
    }
    if (!saveHeldTake())
        co_return;
    // Nothing suspends between the isBusy() test and this line, so two calls on the GUI thread
    // cannot both get through.
    setIsPolishing(true);
    setMessage(std::nullopt);
    const RecordEntry entry = *m_spoken.entry();
    // The polisher has one entry point for every mode, so the prefix marks a topic as such: topic
    // X is sent as "题目：X".
    const QString material = m_mode == SpeakMode::topic ? DiaryTake::topicPrefix + m_topic : workForLLM();
    const QString transcript = m_spoken.transcript();
    const PromptTemplate tmpl = m_app.config().polish.prompt;

    std::optional<QString> text;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        client.setLimits(m_app.services().chatLimits);
        QCoro::Task<QString> polishing = TextPolisher::polish(material, transcript, tmpl, client);
        QString reply = co_await std::move(polishing);
        text = std::move(reply);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }
    const bool current = shows(entry.directory);
    // An empty reply counts as a failure although nothing was thrown: it is neither shown nor
    // written, so an earlier polished text survives. This branch has to come before the next one,
    // which would store it.
    if (text && text->isEmpty()) {
        failure = DiaryTake::emptyPolishMessage;
    } else if (text) {
        // Shown before the write is tried, so a full disk, for example, costs the file but not the
        // text on screen.
        if (current)
            setPolished(*text);
        try {
            historyStore().saveText(*text, DiaryTake::polishedFile, entry);
        } catch (const std::exception &) {
            failure = DiaryTake::polishFailedPrefix + errorText(std::current_exception());
        }
    } else if (failure) {
        // Only errors from the request reach this branch; a failed write gets its prefix in its
        // own handler, so no message carries it twice.
        failure = DiaryTake::polishFailedPrefix + *failure;
    }
    if (current && failure)
        setMessage(*failure);
    // Cleared even when the page has moved on: the flag belongs to the session, not the attempt,
    // and left on it would keep isBusy() true and block later polishing and reports.
    setIsPolishing(false);
}

// Writes the report through m_spoken, which also holds the streamed draft and the reporting state,
// so no flag is set here. The phase stays done throughout.
QCoro::Task<void> DiarySession::analyze()
{
    const std::shared_ptr<DiarySession> self = shared_from_this();
    if (m_phase != Phase::done || !m_spoken.entry() || !m_spoken.metrics() || isBusy())
        co_return;
    const std::optional<LLMProfile> profile = m_app.config().reportProfile();
    if (!profile) {
        setMessage(DiaryTake::noReportProfileMessage);
        co_return;
    }
    if (!saveHeldTake())
        co_return;
    const RecordEntry entry = *m_spoken.entry();
    // The label travels beside the material, so a topic goes in without the prefix polish() adds.
    // Only a diary can have blank notes replaced by the fixed text; the other modes pass their
    // topic or notes as typed.
    const DiaryReportRequest request{*profile,
                                     m_network,
                                     m_app.services().chatLimits,
                                     DiaryTake::materialLabel(m_mode),
                                     m_mode == SpeakMode::diary ? workForLLM() : rawMaterial(),
                                     m_spoken.transcript(),
                                     *m_spoken.metrics(),
                                     m_app.config().report.prompt};

    std::optional<SpeechReport> report;
    std::optional<QString> failure;
    try {
        // The lambda captures the request by copy and hands writeDiaryReport() another, so the
        // report is written from the values read above even if mode, notes or prompt change
        // meanwhile.
        QCoro::Task<SpeechReport> writing = m_spoken.write<SpeechReport>(
            [request](PartialHandler onPartial) { return writeDiaryReport(request, std::move(onPartial)); },
            weak_from_this());
        SpeechReport written = co_await std::move(writing);
        report = std::move(written);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }
    const bool current = shows(entry.directory);
    // The report goes on the page before it is saved, and is saved even if the page has left the
    // attempt; a failed write therefore leaves it readable, with a message.
    if (report) {
        if (current)
            m_spoken.setReport(*report);
        try {
            historyStore().save(report->toJson(), DiaryTake::reportFile, entry);
        } catch (const std::exception &) {
            failure = errorText(std::current_exception());
        }
    }
    // One prefix serves both a failed request and a failed write, since neither handler above adds
    // its own.
    if (current && failure)
        setMessage(DiaryTake::reportFailedPrefix + *failure);
}

} // namespace lark
