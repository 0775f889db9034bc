#pragma once
// The work done on one saved retell attempt after its take: recognising its
// audio again with the retell module's speech model, grading it with the
// language model, writing the analysis report, and reading a saved report
// back. Each step reads the configuration, the installed models and the
// user's data folder when it runs, so a choice made in the settings takes
// effect at the next call.
//
// Every step writes "meta.json" last: the history lists an attempt by that
// file, so a step whose other file could not be written never leaves the
// listing claiming what the folder does not hold.
#include "config/AppConfig.h"
#include "config/PromptTemplate.h"
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "config/RetellMode.h"
#include "evaluation/BriefReport.h"
#include "evaluation/RetellEvaluation.h"
#include "evaluation/SpeechReport.h"
#include "llm/LLMChatting.h"
#include "util/LarkError.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace lark {

class AppState;

namespace RetellProcessing {

// Missing configuration or an unusable result; the message says what to do.
class NotConfigured : public LarkError {
public:
    using LarkError::LarkError;
    LARK_ERROR_BOILERPLATE(NotConfigured)
};

inline const QString noSpeechModelMessage = QStringLiteral("还没有安装 ASR 模型：请到 设置 → 模型 下载推荐模型");
inline const QString tooLittleTextMessage = QStringLiteral("重新识别没有得到足够的文字，已保留原来的转写");
inline const QString noSourceMessage = QStringLiteral("这条记录没有原文，无法打分");
inline const QString noGradingProfileMessage = QStringLiteral(
    "还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 复述练习 选用。录音与转写已保存，配置好后可以重新打分");
inline const QString noReportProfileMessage =
    QStringLiteral("还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 分析报告 选用");

// The analysis of an attempt: a speech report, or in the brief mode the
// brief report.
using Report = std::variant<SpeechReport, BriefReport>;

// What re-recognition saved: the new transcript and the metadata now in
// "meta.json" (its asrModel names the model used).
struct Retranscription {
    QString text;
    RecordMeta meta;
};

// The fewest Chinese characters a (re-)recognised retelling must hold: 2 in
// the brief mode, 10 otherwise (also when no mode was recorded).
int minimumCharacters(const std::optional<RetellMode> &mode);

// The grading template and the mode handed to the grader for an attempt's
// mode: brief and structured always use their built-in templates; normal,
// guided and an unrecorded mode use the retell module's own template when
// one is set, else the built-in one (an unrecorded mode grades as normal).
PromptTemplate gradingTemplate(const std::optional<RetellMode> &mode, const AppConfig &config);
RetellMode gradingMode(const std::optional<RetellMode> &mode);

// Recognises the attempt's "audio.m4a" again. NotConfigured without a speech
// model or when the new text is too short (nothing is written then);
// otherwise the recogniser's or the file's error unchanged. Writes
// "transcript.txt", then "meta.json" (replaceTranscript: a failure of the
// latter puts the old transcript back).
QCoro::Task<Retranscription> retranscribe(RecordEntry entry, AppState &app);

// Grades the transcript against the attempt's source passage. NotConfigured
// without a source or without any LLM profile; otherwise the grader's or the
// file's error unchanged. Writes "llm.json", then "meta.json" with the total,
// sub-scores, model and the template's fingerprint. `network` carries the
// request and must outlive the call; null makes one for the call.
QCoro::Task<RetellEvaluation> score(RecordEntry entry, QString transcript, AppState &app,
                                    QNetworkAccessManager *network);

// Writes the analysis report of the transcript ("report.json" only;
// "meta.json" is left alone). NotConfigured without any LLM profile;
// otherwise the writer's or the file's error unchanged. `onPartial`, when
// set, receives the reply so far, possibly off the GUI thread.
QCoro::Task<Report> analyze(RecordEntry entry, QString transcript, AppState &app, QNetworkAccessManager *network,
                            PartialHandler onPartial);

// The saved report of the kind the attempt's mode calls for; nothing when it
// is missing or does not decode as that kind.
std::optional<Report> loadReport(const RecordEntry &entry, const AppState &app);

} // namespace RetellProcessing
} // namespace lark
