/*
 * One pass places the items with a running x, y and line height; centring needs a second pass,
 * since a line's right edge is known only once it is full.
 */
#include "widgets/FlowLayout.h"

#include <QHash>
#include <algorithm>

namespace lark {

FlowRows flowRows(const QList<FlowItem> &items, double width, double lineSpacing, bool centered)
{
    FlowRows out;
    out.frames.reserve(items.size());
    double x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const FlowItem &item : items) {
        if (item.isBreak) {
            out.frames.append(QRectF(x, y, 0, 0));
            y += lineSpacing + std::max(lineHeight, 1.0);
            x = 0;
            lineHeight = 0;
            continue;
        }
        const double w = item.size.width(), h = item.size.height();
        // x > 0 lets an item wider than the width stay on a fresh line. With width 100, items of
        // 60 and 50 wrap, as 110 exceeds 100; 60 and 40 share a line.
        if (x > 0 && x + w > width) {
            y += lineSpacing + lineHeight;
            x = 0;
            lineHeight = 0;
        }
        out.frames.append(QRectF(x, y, w, h));
        x += w;
        widest = std::max(widest, x);
        lineHeight = std::max(lineHeight, h);
    }
    out.size = QSizeF(widest, y + lineHeight);

    if (centered) {
        // Lines are the frames of one top edge; breaks (width 0) stay put.
        QHash<double, double> rightEdge;
        for (const QRectF &f : std::as_const(out.frames)) {
            if (f.width() > 0)
                rightEdge[f.top()] = std::max(rightEdge.value(f.top(), 0.0), f.right());
        }
        for (QRectF &f : out.frames) {
            // In a width of 100, a line ending at 60 moves right by 20.
            if (f.width() > 0)
                f.translate(std::max((width - rightEdge.value(f.top())) * 0.5, 0.0), 0);
        }
    }
    return out;
}

} // namespace lark
