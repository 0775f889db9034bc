#pragma once
// A vertical list of cards that scrolls: no frame, no sideways scrolling,
// 10 px between cards, and a stretch at the end that keeps a short list at
// the top. Cards go in with `cards->insertWidget(cards->count() - 1, card)`.
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

struct CardColumn {
    QScrollArea *scroll;
    QVBoxLayout *cards;
};

CardColumn makeCardColumn(QWidget *parent);

} // namespace lark
