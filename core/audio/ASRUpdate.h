#pragma once
// Results of the recogniser: one update per chunk or segment, each carrying the
// timed tokens behind its text.
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace lark {

// One recognised token, timed from the start of the take.
struct TimedToken {
    QString text;
    double time = 0;

    friend bool operator==(const TimedToken &, const TimedToken &) = default;

    // {"text": string, "time": number}; both keys are required.
    QJsonObject toJson() const;
    static TimedToken fromJson(const QJsonObject &o);
};

size_t qHash(const TimedToken &t, size_t seed = 0) noexcept;

// A partial hypothesis (replaced by the next update of the same utterance) or a
// final piece of text that later updates never repeat.
struct ASRUpdate {
    QString text;
    bool isFinal = false;
    QList<TimedToken> tokens;

    friend bool operator==(const ASRUpdate &, const ASRUpdate &) = default;
};

} // namespace lark

Q_DECLARE_METATYPE(lark::TimedToken)
Q_DECLARE_METATYPE(lark::ASRUpdate)
