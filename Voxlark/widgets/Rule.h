#pragma once
// Thin plain rules between the parts of a page: across for Qt::Horizontal,
// down for Qt::Vertical.
#include <QFrame>

namespace lark {

// In the text colour of the palette.
QFrame *plainRule(Qt::Orientation orientation, QWidget *parent);
// In a faint grey that sits quietly on light and dark windows alike.
QFrame *faintRule(Qt::Orientation orientation, QWidget *parent);

} // namespace lark
