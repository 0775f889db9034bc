#pragma once
// A turn of the mouse wheel over a page that scrolls moves the page, even
// where the pointer happens to rest on a combo box, a spin box or a slider:
// on a long settings page those sit under the pointer at every step, and Qt
// would change the learner's choice instead of scrolling. Such a control
// takes the wheel once the learner has put the focus on it (clicked, tabbed
// to or reached by its mnemonic), and always outside a page that scrolls.
// Focus that came by itself (the first control of a page just shown, a
// window raised, the wheel passing over a wheel-focus control) does not
// count.

class QWidget;

namespace lark::WheelGuard {

// Filters the application's wheel events from now on; a second call does
// nothing. Needs the QApplication.
void install();
bool installed();

// Whether the learner put the focus on `control` by hand and it still has it.
bool workedByLearner(const QWidget *control);

// Whether a wheel turn over `control` goes to the page around it instead.
bool passesToPage(const QWidget *control);

} // namespace lark::WheelGuard
