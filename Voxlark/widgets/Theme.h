#pragma once
// The look every screen shares: the score palette (each colour with a light and
// a dark value), the rule that turns a score into a colour, the four fixed
// fonts, and the system text colours of the palette in use.
//
// Light or dark follows the palette: a palette whose window colour is dark
// selects the dark values. Colours are resolved when something is drawn, from
// the palette of the widget that draws, so a palette change recolours a widget
// on its next paint without rebuilding anything.
#include "config/ModuleKind.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace lark {

enum class Appearance { light, dark };

// Every colour a widget of ours draws with: the system text colours of the
// palette in use, then the eleven colours of the score palette.
enum class Tone {
    primary,   // normal text
    secondary, // dimmed text (captions, unread characters)
    tertiary,  // faint text (chevrons, placeholders)
    gray,      // the neutral gray of missed characters
    excellent,
    good,
    fair,
    poor,
    accent,
    readAloud,
    retell,
    diary,
    record,
    guideKeyword,
    guideExample,
};

// A tone at an opacity: what styled text and painted widgets store, so that
// the colour is picked from the palette only when it is drawn.
struct Ink {
    Tone tone = Tone::primary;
    double opacity = 1.0;

    friend bool operator==(const Ink &, const Ink &) = default;
};

namespace Theme {
// Dark when the palette's window colour is dark (lightness below 128).
Appearance appearanceOf(const QPalette &palette);
// The application palette's appearance.
Appearance appearance();
bool isDark();

// The colour of an ink in a palette (the application palette by default).
QColor color(Ink ink, const QPalette &palette);
QColor color(Ink ink);
QColor color(Tone tone, const QPalette &palette);
QColor color(Tone tone);

// Font families. The CJK families are installed with the application's
// dependencies; Qt falls back to any font with the glyphs if they are not.
QString sansFamily();  // "Noto Sans CJK SC"
QString serifFamily(); // "Noto Serif CJK SC"

// Sizes are device-independent pixels, as everywhere on our screens.
QFont sansFont(double pixelSize);
QFont serifFont(double pixelSize);
QFont monoFont(double pixelSize);

// Sets the sans CJK family as the application font (at larkBody's size), so
// every widget without a font of its own shows Chinese with the same face.
void applyApplicationFont();
} // namespace Theme

// The score palette: eleven colours, each with a light and a dark value.
namespace ScorePalette {
class Color {
public:
    constexpr Color(Tone tone, QRgb light, QRgb dark) : m_tone(tone), m_light(light), m_dark(dark) {}

    Tone tone() const { return m_tone; }
    QRgb light() const { return m_light; }
    QRgb dark() const { return m_dark; }

    QColor resolve(Appearance appearance) const;
    // In the appearance of a palette, or of the application palette.
    QColor in(const QPalette &palette) const;
    QColor operator()() const;
    Ink ink(double opacity = 1.0) const { return {m_tone, opacity}; }

private:
    Tone m_tone;
    QRgb m_light;
    QRgb m_dark;
};

inline constexpr Color excellent{Tone::excellent, 0x0B7A55, 0x34D399};
inline constexpr Color good{Tone::good, 0x4D7C0F, 0xA3E635};
inline constexpr Color fair{Tone::fair, 0xB45309, 0xFBBF24};
inline constexpr Color poor{Tone::poor, 0xBE123C, 0xFB7185};
inline constexpr Color accent{Tone::accent, 0x0369A1, 0x22D3EE};
inline constexpr Color readAloud{Tone::readAloud, 0x2563EB, 0x6AA7FF};
inline constexpr Color retell{Tone::retell, 0x7E22CE, 0xC084FC};
inline constexpr Color diary{Tone::diary, 0xA21CAF, 0xF0ABFC};
inline constexpr Color record{Tone::record, 0xE11D48, 0xFB7185};
inline constexpr Color guideKeyword{Tone::guideKeyword, 0x6D28D9, 0xC4B5FD};
inline constexpr Color guideExample{Tone::guideExample, 0x0E7490, 0x67E8F9};

// The palette member of a palette tone; nullptr for the system text tones.
const Color *forTone(Tone tone);
// The colour that marks a practice module wherever records are listed.
const Color &forModule(ModuleKind module);
} // namespace ScorePalette

// A score's colour: 85 and above excellent, from 70 good, from 55 fair, and
// poor for anything else (negative scores and NaN included).
const ScorePalette::Color &scoreColor(double score);

// The fixed fonts, made once on first use.
const QFont &larkMeta();    // 13 px: captions, metadata, legends, times, help texts
const QFont &larkBody();    // 15 px: body text
const QFont &larkHeading(); // 15 px semibold: card, section and panel headings
const QFont &larkMono();    // 13 px monospaced: file-format examples, prompt texts

// The desktop's text styles the screens name, one size each wherever they
// are used, so the same kind of title never comes out at two sizes.
const QFont &larkTitle();      // "title": 22 px semibold, the welcome titles
const QFont &larkTitle2();     // "title 2": 17 px
const QFont &larkTitle2Bold(); // "title 2", bold: page headings, passage titles, sub-scores
const QFont &larkTitle3Bold(); // "title 3", bold: 15 px

} // namespace lark
