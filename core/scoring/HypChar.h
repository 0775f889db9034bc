#pragma once
// A character the recogniser heard, with the time of the token it came in.
#include "audio/ASRUpdate.h"

#include <QList>
#include <QString>
#include <optional>

namespace lark {

struct HypChar {
    QString character;
    // Seconds from the start of the take; absent when the recogniser's tokens
    // did not spell the recognised text.
    std::optional<double> time;

    friend bool operator==(const HypChar &, const HypChar &) = default;

    // The Chinese characters of one update, in order. They carry their
    // tokens' times only when the tokens spell exactly the recognised text.
    static QList<HypChar> chars(const ASRUpdate &update);
    // The characters of several updates (the finished segments followed by
    // the current partial one), concatenated in list order.
    static QList<HypChar> chars(const QList<ASRUpdate> &updates);
};

} // namespace lark
