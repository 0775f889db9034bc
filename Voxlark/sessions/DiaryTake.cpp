/*
 * Decides, without any state of its own, what a spoken take is worth and what is sent and recorded
 * for it. Recognised updates are joined into a transcript, which is then judged together with the
 * length; mode and style select the material, the target time and the grading template. The
 * metadata functions each take a record by value and return it with their own fields replaced, so
 * the steps of a take can be chained without losing what earlier ones wrote.
 */
#include "sessions/DiaryTake.h"

#include "config/DefaultPrompts.h"
#include "config/RetellMode.h"
#include "llm/LLMJSON.h"
#include "util/Text.h"

#include <QStringList>

namespace lark::DiaryTake {

QString text(const QList<ASRUpdate> &updates)
{
    QStringList texts;
    texts.reserve(updates.size());
    for (const ASRUpdate &update : updates)
        texts.append(update.text);
    // The line feed stands only between texts: one update gives its text unchanged, and no updates
    // give an empty string, which refusal() turns down.
    return texts.join(QLatin1Char('\n'));
}

bool enoughSpeech(const QString &text)
{
    return retellMode::charCount(text) >= minimumCharacters;
}

// With 2.9 seconds the take is too short however much was said; with 3.0 seconds, 9 counted
// characters are too few and 10 are kept.
std::optional<QString> refusal(double durationSeconds, const QString &text)
{
    // A NaN length is no length at all.
    if (!(durationSeconds >= minimumSeconds))
        return tooShortMessage;
    if (!enoughSpeech(text))
        return tooLittleSpeechMessage;
    return std::nullopt;
}

std::optional<SpeakStyle> style(SpeakMode mode, SpeakStyle introStyle, SpeakStyle reportStyle)
{
    switch (mode) {
    case SpeakMode::intro: return introStyle;
    case SpeakMode::report: return reportStyle;
    case SpeakMode::diary:
    case SpeakMode::topic: break;
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a mode is added.
    return std::nullopt;
}

int targetSeconds(SpeakMode mode, std::optional<SpeakStyle> style, qint64 diaryMinutes)
{
    if (mode == SpeakMode::topic)
        return speakMode::topicSeconds;
    // A style decides before the diary's minutes do, so callers must pass none for a diary, as
    // style() does.
    if (style)
        return speakStyle::seconds(*style);
    // Five minutes give 300. The product is formed in 64 bits and then narrowed, so it has to fit
    // an int.
    return static_cast<int>(diaryMinutes * 60);
}

QString rawMaterial(SpeakMode mode, const QString &work, const QString &topic)
{
    return mode == SpeakMode::topic ? topic : work;
}

bool canStart(SpeakMode mode, const QString &work, const QString &topic)
{
    if (mode == SpeakMode::diary)
        return true;
    // Trimmed for the test only: material of nothing but spaces or line breaks does not count.
    return !rawMaterial(mode, work, topic).trimmed().isEmpty();
}

QString workForLLM(SpeakMode mode, const QString &work)
{
    if (mode == SpeakMode::diary && work.trimmed().isEmpty())
        return blankNotesText;
    return work;
}

QString materialLabel(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::diary: return QStringLiteral("工作内容素材");
    case SpeakMode::topic: return QStringLiteral("命题说话题目");
    case SpeakMode::intro: return QStringLiteral("自我介绍要点");
    case SpeakMode::report: return QStringLiteral("汇报要点");
    }
    return {};
}

PromptTemplate gradingTemplate(SpeakMode mode, std::optional<SpeakStyle> style,
                               const std::optional<PromptTemplate> &diaryPrompt)
{
    switch (mode) {
    case SpeakMode::diary: return diaryPrompt.value_or(DefaultPrompts::diary());
    case SpeakMode::topic:
        // A topic talk is graded against its topic, which a diary prompt
        // written for notes does not ask for.
        return DefaultPrompts::topic();
    case SpeakMode::intro:
    case SpeakMode::report: break;
    }
    // Both modes ignore the diary module's own prompt.
    return DefaultPrompts::speak(style.value_or(SpeakStyle::introNormal));
}

RecordMeta startedMeta(RecordMeta meta, SpeakMode mode, std::optional<SpeakStyle> style, const QString &topic)
{
    meta.speakMode = mode;
    meta.speakStyle = style;
    // Assigned in every mode, so a topic already in the metadata is cleared when the take is not a
    // topic talk.
    meta.topic = mode == SpeakMode::topic ? std::optional<QString>(topic) : std::nullopt;
    return meta;
}

RecordMeta acceptedMeta(RecordMeta meta, double durationSeconds, const std::optional<QString> &asrModel)
{
    meta.durationSeconds = durationSeconds;
    meta.asrModel = asrModel;
    return meta;
}

RecordMeta gradedMeta(RecordMeta meta, const DiaryEvaluation &evaluation, const QString &llmModel,
                      const PromptTemplate &tmpl)
{
    meta.totalScore = evaluation.total;
    meta.subScores = evaluation.subScores();
    meta.llmModel = llmModel;
    meta.promptHash = LLMJSON::fingerprint(tmpl);
    return meta;
}

QString scoreFailedMessage(const QString &description)
{
    return text::withSentence(scoreFailedPrefix + description, scoreFailedSuffix);
}

QString retranscribedMessage(const QString &modelName)
{
    return QStringLiteral("已用 ") + modelName
         + QStringLiteral(" 重新转录。评价与润色仍是基于旧转写的结果，可以点「重新评价」「全文润色」更新");
}

} // namespace lark::DiaryTake
