#pragma once
// The on-device summary of one spoken take (characters, duration, speed and
// fillers) that the evaluation prompts carry as "{{metrics}}". Computed again
// from the transcript and duration whenever needed; never stored.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

namespace lark {

struct SpeechMetrics {
    // Chinese characters of the transcript.
    qint64 charCount = 0;
    double durationSeconds = 0;
    // Characters per minute, unrounded; only for takes of at least 3 seconds.
    std::optional<double> charsPerMinute;
    qint64 fillerCount = 0;
    QMap<QString, qint64> fillers;

    SpeechMetrics() = default;
    // Measures a transcript; never fails.
    SpeechMetrics(const QString &transcript, double durationSeconds);

    friend bool operator==(const SpeechMetrics &, const SpeechMetrics &) = default;

    // One line, e.g. "说了 19 个字，用时 8 秒；语速约 134 字/分钟（正常朗读约
    // 250–300）；填充/口头禅词 3 个（就是×2、嗯×1）".
    QString promptDescription() const;

    // "charsPerMinute" is written only when present and may be missing when
    // decoding; every other key is required with its type. Encoding a number
    // that is not finite is an EncodeError.
    QJsonObject toJson() const;
    static SpeechMetrics fromJson(const QJsonObject &o);
};

size_t qHash(const SpeechMetrics &m, size_t seed = 0) noexcept;

} // namespace lark
