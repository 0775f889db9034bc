/*
 * Builds a scroll area, its content widget and the card layout, linked by Qt ownership: deleting
 * the scroll area, or its parent, deletes the rest. The returned pointers own nothing.
 */
#include "widgets/CardColumn.h"

namespace lark {

CardColumn makeCardColumn(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    cards->addStretch(1);
    scroll->setWidget(content);
    return {scroll, cards};
}

} // namespace lark
