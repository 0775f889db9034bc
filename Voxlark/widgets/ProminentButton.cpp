#include "widgets/ProminentButton.h"

#include "widgets/Icons.h"

#include <QApplication>
#include <QEvent>

namespace lark {

namespace {
// A large control: a row's main button stands a little taller than the rest.
constexpr int kMinimumHeight = 32;

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

ProminentButton::ProminentButton(const QString &text, QWidget *parent)
    : ProminentButton(text, ScorePalette::accent, parent)
{}

ProminentButton::ProminentButton(const QString &text, const ScorePalette::Color &tint, QWidget *parent)
    : QPushButton(text, parent), m_tint(tint)
{
    setMinimumHeight(kMinimumHeight);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void ProminentButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    restyle();
}

// The look is the application's: the button's own palette is the style
// sheet's, filled with the tint, and would read as the other look.
QColor ProminentButton::fillColor() const
{
    return m_tint.resolve(Theme::appearance());
}

QColor ProminentButton::textColor() const
{
    // The dark look's tints are light, so they carry dark text; the light
    // look's are deep and carry white.
    return Theme::appearance() == Appearance::dark ? QColor(0x11, 0x18, 0x27) : QColor(Qt::white);
}

void ProminentButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The style sheet gives the button a palette of its own, so the look's
    // change may arrive as either event; only a new look restyles it.
    if (!m_restyling && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        && (fillColor() != m_styledFill || textColor() != m_styledText))
        restyle();
}

void ProminentButton::restyle()
{
    // Setting a style sheet sends a palette change of its own.
    m_restyling = true;
    const QColor fill = fillColor();
    const QColor text = textColor();
    m_styledFill = fill;
    m_styledText = text;
    const bool dark = Theme::appearance() == Appearance::dark;
    const QColor hover = dark ? fill.lighter(112) : fill.lighter(115);
    const QColor pressed = dark ? fill.darker(125) : fill.darker(120);
    QColor fadedFill = fill;
    fadedFill.setAlphaF(0.35);
    QColor fadedText = text;
    fadedText.setAlphaF(0.75);
    // The focus ring is drawn in the text colour of the window, so it shows on
    // the filled button in either look.
    const QColor ring = QApplication::palette().color(QPalette::WindowText);
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                       " border-radius: 6px; padding: 4px 16px; font-weight: 600; }"
                       "QPushButton:hover { background: %3; border-color: %3; }"
                       "QPushButton:pressed { background: %4; border-color: %4; }"
                       "QPushButton:focus { border-color: %7; }"
                       "QPushButton:disabled { background: %5; border-color: transparent; color: %6; }")
            .arg(fill.name(), text.name(), hover.name(), pressed.name(), rgba(fadedFill), rgba(fadedText), rgba(ring)));
    if (!m_symbol.isEmpty())
        setIcon(Icons::icon(m_symbol, text));
    m_restyling = false;
}

DestructiveButton::DestructiveButton(const QString &text, QWidget *parent)
    : ProminentButton(text, ScorePalette::record, parent)
{}

} // namespace lark
