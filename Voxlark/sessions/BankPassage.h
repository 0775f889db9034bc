#pragma once
// A practice passage made from one item of a bank, as the bank picker, the
// bank page and a reopened attempt make it.
#include "config/NewsSource.h"
#include "content/BankCollection.h"
#include "content/PassageCandidate.h"

namespace lark {

// Title and text of the item, the collection's article link for it, no date,
// the collection's name as the feed; the item's audio, pinyin and alignment.
PassageCandidate bankPassage(const BankCollection &collection, const BankItem &item);

// The passage a saved attempt's source stands for when no bank holds it: the
// source's title, link and passage, its audio, no pinyin, no alignment.
PassageCandidate sourcePassage(const NewsSource &source);

} // namespace lark
