#pragma once
// The speech-decoding settings of one practice module, stored inside that
// module's settings in "config.json". Values are kept as the user wrote them;
// clamps apply only where the recogniser is built.
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace lark {

struct RecognizerOptions {
    qint64 numThreads = 2;
    QString decodingMethod = QStringLiteral("greedy_search");
    qint64 maxActivePaths = 4;
    float rule1MinTrailingSilence = 2.4f;
    float rule2MinTrailingSilence = 1.2f;
    float rule3MinUtteranceLength = 20.0f;
    QString hotwords;
    float hotwordsScore = 1.5f;

    friend bool operator==(const RecognizerOptions &, const RecognizerOptions &) = default;

    // Always writes all eight keys.
    QJsonObject toJson() const;
    // Lenient per key: missing or null takes the default; a value of the wrong
    // JSON type is a DecodeError; unknown keys are ignored.
    static RecognizerOptions fromJson(const QJsonObject &o);

    // A text naming all eight fields with their values, different whenever any
    // field differs (the recogniser service keys its cache by it).
    QString describe() const;
};

size_t qHash(const RecognizerOptions &o, size_t seed = 0) noexcept;

} // namespace lark

Q_DECLARE_METATYPE(lark::RecognizerOptions)
