#pragma once
// What a spoken take leaves on its page, the same in every session that
// grades speech with a language model: the live caption and the transcript,
// the input level and when the take started, the attempt on screen and the
// metrics of its speech, the analysis report (whether it is being written,
// the text streamed so far, the report itself), and the message line. Also
// the one way an analysis report is written, streaming its reply into the
// draft.
//
// Lives inside its session, beside the take's lifecycle, and announces its
// fields through the session's own changed(int), under the session's own
// field names, so that pages and tests read them through the session as
// ever. Like every observable, it is read and written on the GUI thread.
#include "config/RecordEntry.h"
#include "evaluation/SpeechReport.h"
#include "llm/LLMChatting.h"
#include "scoring/LexiconAnalysis.h"
#include "scoring/SpeechMetrics.h"
#include "state/Observable.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lark {

class SpokenTakeReport {
public:
    // The owner's `Field` values for each of these fields, as the numbers its
    // changed(int) carries.
    struct Fields {
        int liveText;
        int transcript;
        int level;
        int startedAt;
        int entry;
        int metrics;
        int isReporting;
        int reportDraft;
        int report;
        int message;
    };
    // The fields of a session that names them as every spoken session does.
    template <class Session>
    static constexpr Fields fieldsOf()
    {
        const auto f = [](typename Session::Field field) { return static_cast<int>(field); };
        return {.liveText = f(Session::Field::LiveText),
                .transcript = f(Session::Field::Transcript),
                .level = f(Session::Field::Level),
                .startedAt = f(Session::Field::StartedAt),
                .entry = f(Session::Field::Entry),
                .metrics = f(Session::Field::Metrics),
                .isReporting = f(Session::Field::IsReporting),
                .reportDraft = f(Session::Field::ReportDraft),
                .report = f(Session::Field::Report),
                .message = f(Session::Field::Message)};
    }

    SpokenTakeReport(Observable &owner, const Fields &fields);
    SpokenTakeReport(const SpokenTakeReport &) = delete;
    SpokenTakeReport &operator=(const SpokenTakeReport &) = delete;

    const QString &liveText() const { return m_liveText; }
    const QString &transcript() const { return m_transcript; }
    float level() const { return m_level; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    const std::optional<RecordEntry> &entry() const { return m_entry; }
    const std::optional<SpeechMetrics> &metrics() const { return m_metrics; }
    bool isReporting() const { return m_isReporting; }
    const QString &reportDraft() const { return m_reportDraft; }
    const std::optional<SpeechReport> &report() const { return m_report; }
    const std::optional<QString> &message() const { return m_message; }

    // Each announces its field only when the value changes.
    void setLiveText(QString text);
    void setTranscript(QString text);
    void setLevel(float level);
    void setStartedAt(std::optional<QDateTime> startedAt);
    void setEntry(std::optional<RecordEntry> entry);
    void setMetrics(std::optional<SpeechMetrics> metrics);
    void setIsReporting(bool reporting);
    void setReportDraft(QString draft);
    void setReport(std::optional<SpeechReport> report);
    void setMessage(std::optional<QString> message);

    // A recognised text shown as the caption and the transcript, with the
    // metrics of `seconds` of speech.
    void showTranscript(const QString &text, double seconds);

    // The habit words of the transcript; none while there is no transcript.
    // Kept for the transcript it was made of, since pages read it on every
    // refresh and the analysis only changes with the transcript.
    std::optional<LexiconAnalysis> lexicon() const;

    // Writes the analysis report of the attempt on screen: the report is
    // announced as being written, the draft and the message line are
    // cleared, and `writing` is given the handler for the reply's text so
    // far. It ends as being written however `writing` ends; what `writing`
    // throws is thrown on. `owner` is the session, held weakly by the
    // handler: the text reaches the GUI thread through a DraftRelay (at most
    // one delivery on its way, so a fast or dying server cannot pile copies
    // of the text up), and becomes the draft only while the session lives
    // and the attempt is still the one on screen; a report that ends after
    // the page moved on is the business of its own attempt's files.
    template <typename Result>
    QCoro::Task<Result> write(std::function<QCoro::Task<Result>(PartialHandler)> writing, std::weak_ptr<void> owner);

private:
    // The handler write() gives the model: drafts of the attempt `entryID`.
    PartialHandler draftsOf(const QString &entryID, std::weak_ptr<void> owner);

    template <class T, class U>
    void assign(T &slot, U &&value, int field)
    {
        assertGuiThread();
        if (slot == value) {
            slot = std::forward<U>(value);
            return;
        }
        slot = std::forward<U>(value);
        emit m_owner.changed(field);
    }
    void assertGuiThread() const;

    Observable &m_owner;
    const Fields m_fields;
    QString m_liveText;
    QString m_transcript;
    float m_level = 0;
    std::optional<QDateTime> m_startedAt;
    std::optional<RecordEntry> m_entry;
    std::optional<SpeechMetrics> m_metrics;
    bool m_isReporting = false;
    QString m_reportDraft;
    std::optional<SpeechReport> m_report;
    std::optional<QString> m_message;
    // lexicon() of the transcript it was made of.
    mutable std::optional<std::pair<QString, LexiconAnalysis>> m_lexicon;
};

template <typename Result>
QCoro::Task<Result> SpokenTakeReport::write(std::function<QCoro::Task<Result>(PartialHandler)> writing,
                                            std::weak_ptr<void> owner)
{
    setIsReporting(true);
    setReportDraft(QString());
    setMessage(std::nullopt);
    const PartialHandler onPartial = draftsOf(m_entry ? m_entry->id() : QString(), std::move(owner));
    std::optional<Result> written;
    std::exception_ptr failure;
    try {
        QCoro::Task<Result> task = writing(onPartial);
        Result result = co_await std::move(task);
        written = std::move(result);
    } catch (...) {
        failure = std::current_exception();
    }
    setIsReporting(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*written);
}

} // namespace lark
