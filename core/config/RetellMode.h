#pragma once
// The ways a passage is retold in the retell module, and the one length measure
// of Chinese text every length rule of the application uses.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class RetellMode { normal, brief, structured, guided };

namespace retellMode {
// The most Chinese characters a brief retelling may have.
inline constexpr int briefLimit = 20;

const QList<RetellMode> &allCases();
QString rawValue(RetellMode mode);
inline QString id(RetellMode mode)
{
    return rawValue(mode);
}
std::optional<RetellMode> fromRawValue(const QString &raw);
QString title(RetellMode mode);
QString summary(RetellMode mode);
// The fewest Chinese characters a take must hold for the session to keep it.
int minChars(RetellMode mode);

// The number of Chinese characters in the text: graphemes made of exactly one
// scalar in U+3400–U+4DBF, U+4E00–U+9FFF or U+F900–U+FAFF.
int charCount(const QString &text);

// JSON: the raw value string; anything else is a DecodeError.
QJsonValue toJson(RetellMode mode);
RetellMode fromJson(const QJsonValue &v, QStringView key = u"retellMode");
} // namespace retellMode

} // namespace lark
