#pragma once
// A turn of the mouse wheel over a page that scrolls moves the page, even
// where the pointer happens to rest on a combo box, a spin box or a slider:
// on a long settings page those sit under the pointer at every step, and Qt
// would change the learner's choice instead of scrolling. Such a control
// takes the wheel once it has the focus (clicked or tabbed to), and always
// outside a page that scrolls.

class QWidget;

namespace lark::WheelGuard {

// Filters the application's wheel events from now on; a second call does
// nothing. Needs the QApplication.
void install();
bool installed();

// Whether a wheel turn over `control` goes to the page around it instead.
bool passesToPage(const QWidget *control);

} // namespace lark::WheelGuard
