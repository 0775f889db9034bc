#pragma once
// A passage offered for practice, from a news item or a bank text.
#include "config/NewsSource.h"
#include "content/BankCollection.h"
#include "content/BankItem.h"
#include "content/NewsItem.h"

#include <QString>
#include <optional>

namespace lark {

struct PassageCandidate {
    NewsItem item;                   // where the passage comes from
    QString passage;                 // the text to practise
    std::optional<QString> audioURL; // sample audio for the passage
    std::optional<QString> pinyin;   // pinyin to show over the passage
    std::optional<TextAlign> align;  // how to lay it out; left when absent

    PassageCandidate(NewsItem item, QString passage, std::optional<QString> audioURL = std::nullopt,
                     std::optional<QString> pinyin = std::nullopt, std::optional<TextAlign> align = std::nullopt);

    // A bank item offered for practice: its text as the passage with its own
    // audio, pinyin and alignment; the news item holds the item's title and
    // text, its article link, no date, and the bank's name as the feed.
    static PassageCandidate fromBank(const BankCollection &collection, const BankItem &item);

    // The passage a saved attempt's source stands for when no bank holds it:
    // the source's title, link and passage, its audio, no date, no feed, no
    // pinyin, no alignment.
    static PassageCandidate fromSource(const NewsSource &source);

    // The item's link, "#", and the decimal form of a hash of the passage.
    // The hash is seeded afresh in every run, so an id tells the candidates of
    // one list apart and is never stored.
    QString id() const;

    friend bool operator==(const PassageCandidate &, const PassageCandidate &) = default;
};

size_t qHash(const PassageCandidate &candidate, size_t seed = 0) noexcept;

} // namespace lark
