#pragma once
// The fixed look of the widget tests and a scope that switches the
// application to the dark palette and back.
#include "widgets/StyledRuns.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPalette>
#include <QWidget>
#include <ostream>

namespace lark::test {

QPalette lightPalette();
QPalette darkPalette();

// Fusion style, the CJK application font and the light palette.
void applyFixedLook();

// Sets the application palette and lets every widget hear of it.
void setApplicationPalette(const QPalette &palette);

// Sets an application palette for the life of the scope.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette &palette);
    ~PaletteScope();
    PaletteScope(const PaletteScope &) = delete;
    PaletteScope &operator=(const PaletteScope &) = delete;

private:
    QPalette m_saved;
};

// Text that an input method hands to the widget in one piece (as a Chinese
// input method commits a phrase), without any key events.
inline void commitInputText(QWidget *widget, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// A run of text without any style.
inline StyledRun plainRun(const QString &text)
{
    return StyledRun{text};
}

} // namespace lark::test

namespace lark {
// Readable runs in failure messages.
void PrintTo(const StyledRun &run, std::ostream *os);
} // namespace lark
