#pragma once
// The kinds of talk of the spoken-practice module (SpeakMode) and the styles
// that refine a self-introduction or a work report (SpeakStyle).
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class SpeakMode { diary, topic, intro, report };
enum class SpeakStyle { introNormal, introInterview, reportWork, reportReview };

namespace speakMode {
// Target length of a topic talk, in seconds.
inline constexpr int topicSeconds = 180;

const QList<SpeakMode> &allCases();
QString rawValue(SpeakMode mode);
inline QString id(SpeakMode mode)
{
    return rawValue(mode);
}
std::optional<SpeakMode> fromRawValue(const QString &raw);
QString title(SpeakMode mode);
// Whether the material is the user's written notes rather than a topic title.
bool usesWork(SpeakMode mode);
// The styles offered for the mode, in the order shown.
QList<SpeakStyle> styles(SpeakMode mode);

QJsonValue toJson(SpeakMode mode);
SpeakMode fromJson(const QJsonValue &v, QStringView key = u"speakMode");
} // namespace speakMode

namespace speakStyle {
const QList<SpeakStyle> &allCases();
QString rawValue(SpeakStyle style);
inline QString id(SpeakStyle style)
{
    return rawValue(style);
}
std::optional<SpeakStyle> fromRawValue(const QString &raw);
QString title(SpeakStyle style);
SpeakMode mode(SpeakStyle style);
// Target length of a talk in this style, in seconds.
int seconds(SpeakStyle style);
// The prompt above the notes editor.
QString hint(SpeakStyle style);
// Sample notes in Markdown, lines joined by "\n", no final line feed.
QString example(SpeakStyle style);

QJsonValue toJson(SpeakStyle style);
SpeakStyle fromJson(const QJsonValue &v, QStringView key = u"speakStyle");
} // namespace speakStyle

} // namespace lark
