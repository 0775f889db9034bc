#pragma once
// The wrapping layout of a scored passage: items of known size placed left to
// right, wrapped onto a new line when the next one would cross the available
// width, with forced breaks, and optionally each line centred. A pure
// function, so the rules are tested without drawing.
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace lark {

// The width used when there is no limit: everything on one line.
inline constexpr double unboundedFlowWidth = 100000;

struct FlowItem {
    QSizeF size;          // ideal size; ignored for a break
    bool isBreak = false; // a forced line break
};

struct FlowRows {
    QList<QRectF> frames; // one per item, in item order; a break's frame is empty
    QSizeF size;          // width of the widest line, bottom of the last line
};

// Lays the items out in an available width. An item is never split: one
// wider than the width at the start of a line overflows it. A break after an
// empty line advances by lineSpacing + 1 only. With centred lines, every line
// is moved right by half its free space (never left of the leading edge).
FlowRows flowRows(const QList<FlowItem> &items, double width, double lineSpacing, bool centered);

} // namespace lark
