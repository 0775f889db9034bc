#pragma once
// The rules and texts of one spoken-practice take, apart from the session
// that runs it: which takes are kept, what material each speaking mode gives
// the language model, which template grades it, how long a take should last,
// and what the attempt's "meta.json" records at each step.
#include "audio/ASRUpdate.h"
#include "config/PromptTemplate.h"
#include "config/RecordMeta.h"
#include "config/SpeakMode.h"
#include "evaluation/DiaryEvaluation.h"

#include <QList>
#include <QString>
#include <optional>

namespace lark::DiaryTake {

inline constexpr double minimumSeconds = 3.0;
inline constexpr int minimumCharacters = 10;

inline const QString tooShortMessage = QStringLiteral("录音不足 3 秒，这次不记录");
inline const QString tooLittleSpeechMessage = QStringLiteral("没有识别到足够的语音，这次不记录。请检查麦克风后重试");
inline const QString noModelMessage = QStringLiteral("还没有安装 ASR 模型：请到 设置 → 模型 下载推荐模型");
// Follows the description of a failed save.
inline const QString unsavedNote = QStringLiteral("。这次练习还没有记入历史：点「重新评价」会再保存一次；离开这次练习时"
                                                  "再保存不了，录音也会留在它的文件夹里，不会删除");
// What the history page says when open() refuses a record.
inline const QString openRefusedMessage =
    QStringLiteral("口述练习页还有没做完的内容（草稿、录音或处理中），请先完成或清空它");

inline const QString retranscribeTooLittleMessage = QStringLiteral("重新转录没有识别到足够的语音，已保留原来的转写");
inline const QString retranscribeFailedPrefix = QStringLiteral("重新转录失败：");

inline const QString noScoreProfileMessage = QStringLiteral(
    "还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 口述练习 选用。录音与转写已保存，配置好后可以重新打分");
inline const QString scoreFailedPrefix = QStringLiteral("LLM 打分失败：");
inline const QString scoreFailedSuffix = QStringLiteral("。录音与转写已保存，可以重新打分");

inline const QString noPolishProfileMessage =
    QStringLiteral("还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 口述练习 → 全文润色 选用");
inline const QString emptyPolishMessage = QStringLiteral("LLM 返回了空内容，请重试");
inline const QString polishFailedPrefix = QStringLiteral("润色失败：");

inline const QString noReportProfileMessage =
    QStringLiteral("还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 分析报告 选用");
inline const QString reportFailedPrefix = QStringLiteral("生成分析报告失败：");

// The material the model gets for diary notes left blank.
inline const QString blankNotesText =
    QStringLiteral("（用户没有写素材，直接口述。覆盖度请按口述内容是否具体、充实来评，不要因为素材为空扣分。）");
// Put before the topic when a topic talk is polished.
inline const QString topicPrefix = QStringLiteral("题目：");

// The files of an attempt folder that the session writes.
inline const QString workFile = QStringLiteral("work.txt");
inline const QString transcriptFile = QStringLiteral("transcript.txt");
inline const QString evaluationFile = QStringLiteral("llm.json");
inline const QString polishedFile = QStringLiteral("polished.txt");
inline const QString reportFile = QStringLiteral("report.json");

// The texts of the updates in order, one line feed between them.
QString text(const QList<ASRUpdate> &updates);

// Why a take is dropped (the duration is judged first), or none when it is
// kept: at least 3 seconds and at least 10 Chinese characters.
std::optional<QString> refusal(double durationSeconds, const QString &text);
// Whether a re-recognised text may replace the transcript.
bool enoughSpeech(const QString &text);

// The style that applies in the mode: the introduction's in `intro`, the
// report's in `report`, none otherwise.
std::optional<SpeakStyle> style(SpeakMode mode, SpeakStyle introStyle, SpeakStyle reportStyle);
// Seconds the page's timer aims at: 180 for a topic, the style's length, or
// the diary module's minutes for a diary.
int targetSeconds(SpeakMode mode, std::optional<SpeakStyle> style, qint64 diaryMinutes);
// The topic in topic mode, the notes otherwise.
QString rawMaterial(SpeakMode mode, const QString &work, const QString &topic);
// A diary needs nothing written; the other modes need non-blank material.
bool canStart(SpeakMode mode, const QString &work, const QString &topic);
// The notes as the model gets them: the fixed note for a blank diary, the
// notes as typed otherwise.
QString workForLLM(SpeakMode mode, const QString &work);
// What the report calls the material, by mode.
QString materialLabel(SpeakMode mode);
// The grading template: a diary's own prompt when the module has one, else
// the built-in one of the mode (an introduction without style grades as a
// normal one).
PromptTemplate gradingTemplate(SpeakMode mode, std::optional<SpeakStyle> style,
                               const std::optional<PromptTemplate> &diaryPrompt);

// The metadata written when a take starts: the mode, the style and, in topic
// mode only, the topic as typed.
RecordMeta startedMeta(RecordMeta meta, SpeakMode mode, std::optional<SpeakStyle> style, const QString &topic);
// The metadata of an accepted take: its length and the speech model now chosen.
RecordMeta acceptedMeta(RecordMeta meta, double durationSeconds, const std::optional<QString> &asrModel);
// The metadata of a graded take: total, the three sub-scores, the model and
// the template's fingerprint.
RecordMeta gradedMeta(RecordMeta meta, const DiaryEvaluation &evaluation, const QString &llmModel,
                      const PromptTemplate &tmpl);

QString scoreFailedMessage(const QString &description);
QString retranscribedMessage(const QString &modelName);

} // namespace lark::DiaryTake
