#pragma once
// The ease-out curve of the interface's short animations: quick at first,
// settling at the end (cubic Bézier 0, 0, 0.58, 1).
namespace lark {

// p in 0 ... 1 (clamped) to the eased progress in 0 ... 1.
double easeOut(double p);

} // namespace lark
