/*
 * Builds practice candidates from bank texts or saved sources by wrapping each in a news item, so
 * that they take the same shape as news passages, and supplies the id and hash that tell
 * candidates apart.
 */
#include "content/PassageCandidate.h"

namespace lark {

PassageCandidate::PassageCandidate(NewsItem item, QString passage, std::optional<QString> audioURL,
                                   std::optional<QString> pinyin, std::optional<TextAlign> align)
    : item(std::move(item)), passage(std::move(passage)), audioURL(std::move(audioURL)), pinyin(std::move(pinyin)),
      align(align)
{}

PassageCandidate PassageCandidate::fromBank(const BankCollection &collection, const BankItem &item)
{
    NewsItem source;
    source.title = item.title;
    source.link = collection.articleLink(item);
    source.text = item.text;
    source.feed = collection.name;
    // The text goes in twice, as the news item's text and as the passage, because a bank text is
    // practised whole and not cut.
    return PassageCandidate(std::move(source), item.text, item.audio, item.pinyin, item.align);
}

PassageCandidate PassageCandidate::fromSource(const NewsSource &source)
{
    NewsItem news;
    news.title = source.title;
    news.link = source.link;
    news.text = source.passage;
    return PassageCandidate(std::move(news), source.passage, source.audioURL);
}

QString PassageCandidate::id() const
{
    return item.link + u'#' + QString::number(qHash(passage, QHashSeed::globalSeed()));
}

// Covers the fields that equality compares. Each optional adds its presence before its value, so
// an absent audio address and an empty one feed different sequences into the hash.
size_t qHash(const PassageCandidate &candidate, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, candidate.item);
    seed = combine(seed, candidate.passage);
    seed = combine(seed, candidate.audioURL.has_value());
    if (candidate.audioURL)
        seed = combine(seed, *candidate.audioURL);
    seed = combine(seed, candidate.pinyin.has_value());
    if (candidate.pinyin)
        seed = combine(seed, *candidate.pinyin);
    seed = combine(seed, candidate.align.has_value());
    if (candidate.align)
        seed = combine(seed, static_cast<int>(*candidate.align));
    return seed;
}

} // namespace lark
