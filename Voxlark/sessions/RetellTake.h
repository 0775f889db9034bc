#pragma once
// The rules and texts of one retell take, apart from the session that runs
// it: which takes are kept, the transcript of the recogniser's results, the
// status lines of the take operations, and the title of a typed passage.
#include "audio/ASRUpdate.h"
#include "config/RecordMeta.h"
#include "config/RetellMode.h"

#include <QList>
#include <QString>
#include <optional>

namespace lark::RetellTake {

inline constexpr double minimumSeconds = 3.0;

inline const QString tooShortMessage = QStringLiteral("录音不足 3 秒，这次不记录");
inline const QString tooLittleSpeechMessage = QStringLiteral("没有识别到足够的语音，这次不记录。请检查麦克风后重试");
// Follows the description of a failed save.
inline const QString unsavedNote = QStringLiteral("。这次复述还没有记入历史：点「重新打分」会再保存一次；离开这次复述时"
                                                  "再保存不了，录音也会留在它的文件夹里，不会删除");
inline const QString scoreFailedPrefix = QStringLiteral("LLM 打分失败：");
inline const QString scoreFailedSuffix = QStringLiteral("。录音与转写已保存，可以重新打分");
inline const QString analyzeFailedPrefix = QStringLiteral("生成分析报告失败：");
inline const QString retranscribeFailedPrefix = QStringLiteral("重新识别失败：");
inline const QString retranscribedMessage =
    QStringLiteral("已用新的识别结果替换转写。评价和分析报告仍是基于旧转写的结果，可以点「重新打分」「重新分析」更新");
inline const QString noGuideProfileMessage =
    QStringLiteral("还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 复述练习 "
                   "选用。没有它也可以直接复述，只是看不到思路整理");
inline const QString noExampleProfileMessage =
    QStringLiteral("还没有配置 LLM：请到 设置 → LLM 档案 新建一个，并在 设置 → 复述练习 选用");

// Why a take is dropped, or none when it is kept: at least 3 seconds (judged
// first), then at least 2 Chinese characters in the brief mode and 10 in the
// others. Latin letters and digits do not count.
std::optional<QString> refusal(double durationSeconds, const QString &transcript, RetellMode mode);

// "LLM 打分失败：" + the error's description + that the take is kept.
QString scoreFailedMessage(const QString &description);

// The texts of the results in order, one line feed between neighbours.
QString transcript(const QList<ASRUpdate> &updates);

// The metadata of a kept take over what the record had: duration, source,
// mode and speech model.
RecordMeta keptMeta(RecordMeta meta, double durationSeconds, const NewsSource &source, RetellMode mode,
                    const std::optional<QString> &asrModel);

// The title of a typed passage: the given title trimmed, or, when that is
// empty, the first 20 user-perceived characters of the first non-empty line
// of the (trimmed) text.
QString customTitle(const QString &title, const QString &text);

} // namespace lark::RetellTake
