#pragma once
// The score of one character of a read-aloud passage; a list of them in passage
// order is what the scorers produce and what "scores.json" keeps.
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class CharStatus { ok, substituted, missed, skipped, pending };

namespace charStatus {
const QList<CharStatus> &allCases();
QString rawValue(CharStatus status);
std::optional<CharStatus> fromRawValue(const QString &raw);
QJsonValue toJson(CharStatus status);
CharStatus fromJson(const QJsonValue &v, QStringView key = u"status");
} // namespace charStatus

struct CharScore {
    QString character; // "char" in JSON: one user-perceived character
    double score = 0;  // 0–100
    CharStatus status = CharStatus::pending;
    std::optional<double> startSec; // seconds from the start of the recording
    std::optional<double> endSec;

    CharScore() = default;
    CharScore(QString character, double score, CharStatus status, std::optional<double> startSec = std::nullopt,
              std::optional<double> endSec = std::nullopt)
        : character(std::move(character)), score(score), status(status), startSec(startSec), endSec(endSec)
    {}

    bool operator==(const CharScore &) const = default;

    // Absent times are left out. EncodeError for a score or time that is not a
    // finite number.
    QJsonObject toJson() const;
    // Strict: "char", "score" and "status" are required; the times may be
    // missing or null. DecodeError otherwise.
    static CharScore fromJson(const QJsonValue &v);

    // "scores.json": an array of scores in passage order. One bad element
    // fails the whole array.
    static QJsonArray listToJson(const QList<CharScore> &scores);
    static QList<CharScore> listFromJson(const QJsonValue &v);
};

size_t qHash(const CharScore &s, size_t seed = 0) noexcept;

} // namespace lark
