/*
 * Pins down everything about appearance that could differ between machines, so widget tests see
 * the same colours, font and style everywhere. Both palettes are built from literal colours, and
 * applyFixedLook puts the light one in force for the whole application. A test that needs another
 * palette holds a PaletteScope, which goes through setApplicationPalette on entry and on exit, so
 * widgets have handled the change before the next test step runs. The printer at the end turns a
 * styled run into one line for failure messages.
 */
#include "support/ui/WidgetTestSupport.h"

#include "widgets/Theme.h"
#include "widgets/WheelGuard.h"

#include <QApplication>
#include <QStyleFactory>

namespace lark::test {

namespace {

// Disabled controls draw their text dimmed, as the desktop's own palettes do,
// so a disabled button looks disabled in screenshots too.
void dimDisabledText(QPalette &p, const QColor &dimmed)
{
    // Naming the Disabled group leaves the active and inactive colours of these roles as they
    // were.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
}

} // namespace

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEF, 0xF0, 0xF1));
    p.setColor(QPalette::WindowText, QColor(0x23, 0x26, 0x29));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::Text, QColor(0x23, 0x26, 0x29));
    p.setColor(QPalette::Button, QColor(0xFC, 0xFC, 0xFC));
    p.setColor(QPalette::ButtonText, QColor(0x23, 0x26, 0x29));
    p.setColor(QPalette::Highlight, QColor(0x03, 0x69, 0xA1));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x03, 0x69, 0xA1));
    p.setColor(QPalette::ToolTipBase, QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::ToolTipText, QColor(0x23, 0x26, 0x29));
    // Alpha 128 of 255 is about half opaque, so placeholder text blends with whatever field colour
    // lies under it.
    p.setColor(QPalette::PlaceholderText, QColor(0x23, 0x26, 0x29, 128));
    p.setColor(QPalette::Mid, QColor(0xBA, 0xBC, 0xBE));
    p.setColor(QPalette::Dark, QColor(0x88, 0x8E, 0x93));
    p.setColor(QPalette::Light, Qt::white);
    // Has to follow the calls above: setColor without a group writes all groups, so a later one
    // would overwrite the dimmed colours.
    dimDisabledText(p, QColor(0xA0, 0xA2, 0xA4));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x20, 0x23, 0x26));
    p.setColor(QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
    p.setColor(QPalette::Base, QColor(0x14, 0x16, 0x18));
    p.setColor(QPalette::AlternateBase, QColor(0x1D, 0x1F, 0x22));
    p.setColor(QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
    p.setColor(QPalette::Button, QColor(0x29, 0x2C, 0x30));
    p.setColor(QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
    p.setColor(QPalette::Highlight, QColor(0x22, 0xD3, 0xEE));
    p.setColor(QPalette::HighlightedText, QColor(0x14, 0x16, 0x18));
    p.setColor(QPalette::Link, QColor(0x22, 0xD3, 0xEE));
    p.setColor(QPalette::ToolTipBase, QColor(0x29, 0x2C, 0x30));
    p.setColor(QPalette::ToolTipText, QColor(0xFC, 0xFC, 0xFC));
    p.setColor(QPalette::PlaceholderText, QColor(0xFC, 0xFC, 0xFC, 128));
    p.setColor(QPalette::Mid, QColor(0x40, 0x44, 0x48));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Light, QColor(0x40, 0x44, 0x48));
    dimDisabledText(p, QColor(0x6E, 0x71, 0x75));
    return p;
}

void applyFixedLook()
{
    // The style goes first because changing it can reset the application palette; the palette set
    // below then has the last word. QApplication takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Theme::applyApplicationFont();
    QApplication::setPalette(lightPalette());
    // As the program does: the wheel over a control of a scrolling page
    // scrolls the page.
    WheelGuard::install();
}

void setApplicationPalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    // Widgets learn of the change through posted events.
    QCoreApplication::sendPostedEvents();
}

// The current palette is copied before the body replaces it. Nested scopes therefore unwind
// correctly when destroyed in reverse order, each restoring what it found.
PaletteScope::PaletteScope(const QPalette &palette) : m_saved(QApplication::palette())
{
    setApplicationPalette(palette);
}

PaletteScope::~PaletteScope()
{
    setApplicationPalette(m_saved);
}

} // namespace lark::test

namespace lark {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StyledRun. Attributes at their default are left out: a bold "ab" prints as "ab" strong. Tones
// and underline kinds appear as their enum numbers.
void PrintTo(const StyledRun &run, std::ostream *os)
{
    *os << '"' << run.text.toStdString() << '"';
    if (run.foreground)
        *os << " fg=" << int(run.foreground->tone) << '@' << run.foreground->opacity;
    if (run.background)
        *os << " bg=" << int(run.background->tone) << '@' << run.background->opacity;
    if (run.strikethrough)
        *os << " strike";
    if (run.underline != Underline::none)
        *os << " underline=" << int(run.underline);
    if (run.strong)
        *os << " strong";
    if (run.emphasis)
        *os << " emphasis";
    if (run.code)
        *os << " code";
    if (!run.link.isEmpty())
        *os << " link=" << run.link.toStdString();
}

} // namespace lark
