#pragma once
// The rules and records of one read-aloud take, apart from the session that
// runs it: which takes are kept, the progress line of posterior scoring, the
// transcript, the metadata of a scored take, and the result of a reopened one.
#include "audio/ASRUpdate.h"
#include "config/CharScore.h"
#include "config/NewsSource.h"
#include "config/RecordMeta.h"
#include "config/ScoringEngine.h"
#include "content/PassageCandidate.h"
#include "scoring/ReadAloudResult.h"

#include <QList>
#include <QString>
#include <optional>

namespace lark::ReadAloudTake {

inline constexpr double minimumSeconds = 3.0;
inline constexpr qsizetype minimumCharacters = 3;

inline const QString tooShortMessage = QStringLiteral("录音不足 3 秒，这次不记录");
inline const QString tooLittleSpeechMessage = QStringLiteral("没有识别到足够的语音，这次不记录。请检查麦克风后重试");
inline const QString scoringHint = QStringLiteral("正在打分…");
// Follows the description of a failed save.
inline const QString unsavedNote = QStringLiteral(
    "。这次朗读还没有记入历史：再读一次或换一段时会再保存一次，仍保存不了，录音也会留在它的文件夹里，不会删除");
inline const QString ctcFailedPrefix = QStringLiteral("CTC 后验打分失败，已改用识别对齐打分：");
inline const QString noModelMessage = QStringLiteral("还没有安装 ASR 模型：请到 设置 → 模型 下载推荐模型");
inline const QString offlineOnlyMessage =
    QStringLiteral("朗诵需要实时字幕，只支持流式模型；已安装的都是离线模型。请到 设置 → 模型 下载一个流式模型");

// Why a take is dropped (the duration is judged first), or none when it is
// kept: at least 3 seconds and at least 3 Chinese characters heard.
std::optional<QString> refusal(double durationSeconds, qsizetype heardCharacters);

// "正在用 CTC 后验精确打分，约需 N 秒…", N = the duration ÷ 6 truncated, at least 3.
QString ctcHint(double durationSeconds);

// The texts of the final results in order, one line feed between them.
QString transcript(const QList<ASRUpdate> &finals);

// The practised passage as a record's source.
NewsSource source(const PassageCandidate &passage);

// The metadata of a scored take: duration, total, sub-scores, source, speech
// model, engine and posterior model over what the record had.
RecordMeta scoredMeta(RecordMeta meta, const ReadAloudResult &result, double durationSeconds,
                      const PassageCandidate &passage, const std::optional<QString> &asrModel, ScoringEngine engine,
                      const std::optional<QString> &gopModel);

// The result a saved attempt shows again: its scores, total and sub-scores
// (0 when absent, fluency only when saved), no extra characters, and a
// reading speed from the characters that were read and the recorded length
// when that is at least 3 seconds.
ReadAloudResult reopenedResult(const RecordMeta &meta, const QList<CharScore> &chars);

} // namespace lark::ReadAloudTake
