/*
 * Carries out the later steps on a saved retell attempt: recognising it again, scoring it,
 * reporting on it and reading a report back. Each coroutine checks its configuration first and
 * throws NotConfigured before any request or write, then waits for the recogniser or the model,
 * and saves only once the result is complete. The attempt's recorded mode steers all of them,
 * choosing the minimum length, the grading template and the kind of report. No state is kept
 * between calls; what they share lies in the attempt's folder.
 */
#include "sessions/RetellProcessing.h"

#include "audio/SpeechRecorder.h"
#include "config/DefaultPrompts.h"
#include "evaluation/BriefReporter.h"
#include "evaluation/RetellScorer.h"
#include "evaluation/SpeechReporter.h"
#include "llm/LLMClient.h"
#include "llm/LLMJSON.h"
#include "scoring/SpeechMetrics.h"
#include "sessions/RetellTake.h"
#include "sessions/TakeFiles.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"

#include <QNetworkAccessManager>
#include <memory>

namespace lark::RetellProcessing {

namespace {

const QString kEvaluation = QStringLiteral("llm.json");
// Both kinds of report go under this one name, so a reader needs the attempt's mode to know which
// kind to expect.
const QString kReport = QStringLiteral("report.json");

// The caller's network session, or one made for this call alone.
QNetworkAccessManager *sessionOr(QNetworkAccessManager *network, std::unique_ptr<QNetworkAccessManager> &own)
{
    // The caller keeps `own` in its coroutine frame, so a manager made here lives until the
    // request it carries has ended.
    if (network)
        return network;
    own = std::make_unique<QNetworkAccessManager>();
    return own.get();
}

bool isBrief(const RecordMeta &meta)
{
    return meta.retellMode == RetellMode::brief;
}

} // namespace

int minimumCharacters(const std::optional<RetellMode> &mode)
{
    return retellMode::minChars(mode.value_or(RetellMode::normal));
}

PromptTemplate gradingTemplate(const std::optional<RetellMode> &mode, const AppConfig &config)
{
    switch (mode.value_or(RetellMode::normal)) {
    case RetellMode::brief: return DefaultPrompts::retellBrief();
    case RetellMode::structured: return DefaultPrompts::retellStructured();
    case RetellMode::normal:
    case RetellMode::guided: break;
    }
    // Only normal, guided and an unrecorded mode get here; a template set for the module does not
    // affect the other two.
    return config[ModuleKind::retell].prompt.value_or(DefaultPrompts::retell());
}

RetellMode gradingMode(const std::optional<RetellMode> &mode)
{
    return mode.value_or(RetellMode::normal);
}

// The entry is taken by value because the coroutine still needs it after the wait, when the
// caller's own object may be gone.
QCoro::Task<Retranscription> retranscribe(RecordEntry entry, AppState &app)
{
    const std::optional<ASRModel> model = app.model(ModuleKind::retell);
    if (!model)
        throw NotConfigured(noSpeechModelMessage);
    // Options and model are copied before the wait, so a change in the settings does not reach a
    // recognition already running.
    const RecognizerOptions options = app.config()[ModuleKind::retell].asrOptions;
    const QString audio = entry.audioURL();
    const ASRModel chosen = *model;
    QCoro::Task<QList<ASRUpdate>> recognising = app.recorder().transcribe(audio, chosen, options);
    const QList<ASRUpdate> updates = co_await std::move(recognising);

    const QString text = RetellTake::transcript(updates);
    // Tested before anything is written. In the normal mode a text counted as 9 characters is
    // refused and one of 10 is kept; in the brief mode 2 are enough.
    if (retellMode::charCount(text) < minimumCharacters(entry.meta.retellMode))
        throw NotConfigured(tooLittleTextMessage);

    RecordMeta meta = entry.meta;
    meta.asrModel = model->name;
    // The transcript first: a failure there leaves both files as they were,
    // and one of the metadata puts the old transcript back.
    const HistoryStore store(app.userURL());
    replaceTranscript(store, entry, text, meta);
    Retranscription result{text, meta};
    co_return result;
}

QCoro::Task<RetellEvaluation> score(RecordEntry entry, QString transcript, AppState &app,
                                    QNetworkAccessManager *network)
{
    if (!entry.meta.source)
        throw NotConfigured(noSourceMessage);
    const std::optional<LLMProfile> profile = app.config().profile(ModuleKind::retell);
    if (!profile)
        throw NotConfigured(noGradingProfileMessage);

    // Template and mode come from the same recorded mode and have to stay in step, since the
    // scorer receives both.
    const PromptTemplate tmpl = gradingTemplate(entry.meta.retellMode, app.config());
    const RetellMode mode = gradingMode(entry.meta.retellMode);
    const SpeechMetrics metrics(transcript, entry.meta.durationSeconds);
    const QString original = entry.meta.source->passage;
    // Declared before the client, so it is destroyed after it and the client's network pointer
    // stays valid to the end.
    std::unique_ptr<QNetworkAccessManager> own;
    LLMClient client(*profile, sessionOr(network, own));
    client.setLimits(app.services().chatLimits);
    QCoro::Task<RetellEvaluation> grading = RetellScorer::evaluate(original, transcript, metrics, mode, tmpl, client);
    const RetellEvaluation evaluation = co_await std::move(grading);

    RecordMeta meta = entry.meta;
    meta.totalScore = evaluation.total;
    meta.subScores = evaluation.subScores();
    // The profile and the template are copies from before the wait, so model and fingerprint name
    // what really graded the attempt, even if the settings have changed since.
    meta.llmModel = profile->model;
    meta.promptHash = LLMJSON::fingerprint(tmpl);
    // "meta.json" last: the listing shows a total only when the evaluation
    // behind it is on disk.
    const HistoryStore store(app.userURL());
    store.save(evaluation.toJson(), kEvaluation, entry);
    store.save(meta, entry.directory);
    co_return evaluation;
}

QCoro::Task<Report> analyze(RecordEntry entry, QString transcript, AppState &app, QNetworkAccessManager *network,
                            PartialHandler onPartial)
{
    // The report has a profile setting of its own, so it may use another model than the grading
    // does.
    const std::optional<LLMProfile> profile = app.config().reportProfile();
    if (!profile)
        throw NotConfigured(noReportProfileMessage);
    // An attempt without a source can still be analysed; the reporter then gets an empty original,
    // whereas score refuses.
    const QString original = entry.meta.source ? entry.meta.source->passage : QString();
    const SpeechMetrics metrics(transcript, entry.meta.durationSeconds);
    const ReportConfig settings = app.config().report;
    std::unique_ptr<QNetworkAccessManager> own;
    LLMClient client(*profile, sessionOr(network, own));
    client.setLimits(app.services().chatLimits);

    const HistoryStore store(app.userURL());
    // Just one of the two branches runs, so each may move onPartial away.
    if (isBrief(entry.meta)) {
        const PromptTemplate tmpl = settings.briefPrompt;
        QCoro::Task<BriefReport> writing =
            BriefReporter::analyze(original, transcript, metrics, tmpl, client, std::move(onPartial));
        const BriefReport report = co_await std::move(writing);
        // Saved before it is returned: if the write throws, the caller gets the error and not the
        // report.
        store.save(report.toJson(), kReport, entry);
        Report result = report;
        co_return result;
    }
    const PromptTemplate tmpl = settings.prompt;
    const QString label = QStringLiteral("原稿");
    QCoro::Task<SpeechReport> writing =
        SpeechReporter::analyze(label, original, transcript, metrics, tmpl, client, std::move(onPartial));
    const SpeechReport report = co_await std::move(writing);
    store.save(report.toJson(), kReport, entry);
    Report result = report;
    co_return result;
}

std::optional<Report> loadReport(const RecordEntry &entry, const AppState &app)
{
    const HistoryStore store(app.userURL());
    // Both decoders expect an object, so valid JSON of another shape, such as an array, is
    // rejected here as undecodable.
    const auto object = [](const QJsonValue &value) {
        if (!value.isObject())
            throw DecodeError(QStringLiteral("report.json 不是 JSON 对象"));
        return value.toObject();
    };
    // Only the kind the mode calls for is tried.
    if (isBrief(entry.meta)) {
        const std::optional<BriefReport> brief =
            store.load(kReport, entry, [&](const QJsonValue &value) { return BriefReport::fromJson(object(value)); });
        if (brief)
            return Report(*brief);
        return std::nullopt;
    }
    const std::optional<SpeechReport> speech =
        store.load(kReport, entry, [&](const QJsonValue &value) { return SpeechReport::fromJson(object(value)); });
    if (speech)
        return Report(*speech);
    return std::nullopt;
}

} // namespace lark::RetellProcessing
