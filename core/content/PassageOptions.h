#pragma once
// The limits of a practice passage. Lengths count characters (grapheme
// clusters: a Chinese character, a punctuation mark, a Latin letter, a digit
// or a space each count one).

namespace lark {

struct PassageOptions {
    int minChars = 100;
    int maxChars = 200;
    // The largest share of ASCII letters and digits among a passage's characters.
    double maxLatinDigitRatio = 0.08;

    friend bool operator==(const PassageOptions &, const PassageOptions &) = default;
};

} // namespace lark
