#pragma once
// The screenshot program's registry: each file of this folder adds the shots
// of its widgets, pages or dialogs with VOXLARK_SHOT, and the states of the
// main window with VOXLARK_WINDOW_SHOT; the program renders every shot in the
// light and the dark palette with QWidget::grab(). STATES.md beside them lists
// which state of which screen each shot shows.
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace lark::shots {

struct Shot {
    QString name;
    // Builds the widget to photograph; it may keep state alive through the
    // returned widget's children or the `keep` list of the context.
    std::function<QWidget *()> make;
    // A height of 0 makes the shot as tall as its content at that width.
    QSize size;
};

void add(Shot shot);

// Runs the events until the scene shows what the shot is of, however long the
// machine takes (see support/EventWait.h); a scene that never gets there
// stops the program, so no check passes on a picture of some other state.
void waitFor(const char *what, const std::function<bool()> &condition);

struct Registrar {
    Registrar(const char *name, QSize size, std::function<QWidget *()> make);
};

// A state of the main window, drawn twice: at the window's minimum size
// ("<name>-min") and at the size it opens with ("<name>-default"), since a
// learner sees both and text cut at one is often whole at the other.
struct WindowRegistrar {
    WindowRegistrar(const char *name, std::function<QWidget *()> make);
};

} // namespace lark::shots

#define VOXLARK_SHOT_CAT2(a, b) a##b
#define VOXLARK_SHOT_CAT(a, b) VOXLARK_SHOT_CAT2(a, b)
// VOXLARK_SHOT("player-bar", QSize(700, 60)) { return new QWidget; }
#define VOXLARK_SHOT(name, size)                                                                                       \
    static QWidget *VOXLARK_SHOT_CAT(makeShot_, __LINE__)();                                                           \
    static const ::lark::shots::Registrar VOXLARK_SHOT_CAT(shot_, __LINE__)(name, size,                                \
                                                                            &VOXLARK_SHOT_CAT(makeShot_, __LINE__));   \
    static QWidget *VOXLARK_SHOT_CAT(makeShot_, __LINE__)()
// VOXLARK_WINDOW_SHOT("window-history-empty") { return new MainWindow(...); }
#define VOXLARK_WINDOW_SHOT(name)                                                                                      \
    static QWidget *VOXLARK_SHOT_CAT(makeShot_, __LINE__)();                                                           \
    static const ::lark::shots::WindowRegistrar VOXLARK_SHOT_CAT(shot_, __LINE__)(                                     \
        name, &VOXLARK_SHOT_CAT(makeShot_, __LINE__));                                                                 \
    static QWidget *VOXLARK_SHOT_CAT(makeShot_, __LINE__)()
