#include "sessions/SpokenTakeReport.h"

#include "scoring/Lexicon.h"
#include "sessions/DraftRelay.h"

#include <QCoreApplication>
#include <QThread>

namespace lark {

SpokenTakeReport::SpokenTakeReport(Observable &owner, const Fields &fields) : m_owner(owner), m_fields(fields) {}

void SpokenTakeReport::assertGuiThread() const
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "SpokenTakeReport", "observable state is written on the GUI thread only");
}

void SpokenTakeReport::setLiveText(QString text)
{
    assign(m_liveText, std::move(text), m_fields.liveText);
}

void SpokenTakeReport::setTranscript(QString text)
{
    assign(m_transcript, std::move(text), m_fields.transcript);
}

void SpokenTakeReport::setLevel(float level)
{
    assign(m_level, level, m_fields.level);
}

void SpokenTakeReport::setStartedAt(std::optional<QDateTime> startedAt)
{
    assign(m_startedAt, std::move(startedAt), m_fields.startedAt);
}

void SpokenTakeReport::setEntry(std::optional<RecordEntry> entry)
{
    assign(m_entry, std::move(entry), m_fields.entry);
}

void SpokenTakeReport::setMetrics(std::optional<SpeechMetrics> metrics)
{
    assign(m_metrics, std::move(metrics), m_fields.metrics);
}

void SpokenTakeReport::setIsReporting(bool reporting)
{
    assign(m_isReporting, reporting, m_fields.isReporting);
}

void SpokenTakeReport::setReportDraft(QString draft)
{
    assign(m_reportDraft, std::move(draft), m_fields.reportDraft);
}

void SpokenTakeReport::setReport(std::optional<SpeechReport> report)
{
    assign(m_report, std::move(report), m_fields.report);
}

void SpokenTakeReport::setMessage(std::optional<QString> message)
{
    assign(m_message, std::move(message), m_fields.message);
}

void SpokenTakeReport::showTranscript(const QString &text, double seconds)
{
    setTranscript(text);
    setLiveText(text);
    setMetrics(SpeechMetrics(text, seconds));
}

std::optional<LexiconAnalysis> SpokenTakeReport::lexicon() const
{
    if (m_transcript.isEmpty())
        return std::nullopt;
    if (!m_lexicon || m_lexicon->first != m_transcript)
        m_lexicon.emplace(m_transcript, Lexicon::analyze(m_transcript));
    return m_lexicon->second;
}

PartialHandler SpokenTakeReport::draftsOf(const QString &entryID, std::weak_ptr<void> owner)
{
    // The model may hand the text over from any thread. The relay posts it
    // to the session object itself, so that it runs on the session's (the
    // GUI) thread and never once that object is gone; the weak owner keeps
    // a session its owners have let go from showing anything more. This
    // piece lives inside the session object, so it is there whenever a
    // delivery runs.
    return DraftRelay::to(&m_owner, [this, entryID, owner = std::move(owner)](const QString &text) {
        if (owner.expired())
            return;
        if (m_entry && m_entry->id() == entryID)
            setReportDraft(text);
    });
}

} // namespace lark
