/*
 * Turns stored text into a practice passage: the same text goes in twice, once inside the news
 * item and once as the passage to read, and the date stays unset.
 */
#include "sessions/BankPassage.h"

namespace lark {

PassageCandidate bankPassage(const BankCollection &collection, const BankItem &item)
{
    NewsItem news{item.title, collection.articleLink(item), std::nullopt, item.text, collection.name};
    return PassageCandidate(std::move(news), item.text, item.audio, item.pinyin, item.align);
}

PassageCandidate sourcePassage(const NewsSource &source)
{
    NewsItem news{source.title, source.link, std::nullopt, source.passage, QString()};
    return PassageCandidate(std::move(news), source.passage, source.audioURL);
}

} // namespace lark
