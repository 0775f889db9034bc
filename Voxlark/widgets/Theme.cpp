/*
 * Resolves tones, inks and scores to colours, and builds the shared fonts. A tone is either
 * derived from the palette's text colour, the fixed gray, or looked up through forTone() as a
 * light and dark pair. The window colour of the palette decides which of the pair is used.
 * Overloads without a palette read the application's, so a widget with its own palette must pass
 * it.
 */
#include "widgets/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// The system text colours are the palette's text colour at falling strengths,
// the way the desktop dims labels, so they work on light and dark windows.
constexpr double secondaryAlpha = 0.55;
constexpr double tertiaryAlpha = 0.3;
// The neutral gray is the same in both appearances.
constexpr QRgb neutralGray = 0x8E8E93;

QColor opaque(QRgb rgb)
{
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Scales the alpha the colour already has instead of replacing it, so dimming adds up: secondary
// text at ink opacity 0.5 ends at 0.55 * 0.5 = 0.275 of the text colour's alpha.
QColor withAlpha(QColor c, double factor)
{
    c.setAlphaF(std::clamp(c.alphaF() * factor, 0.0, 1.0));
    return c;
}

QFont pixelFont(const QString &family, double pixelSize)
{
    QFont f(family);
    // Qt takes whole pixel sizes above zero, so 12.5 becomes 13 and anything that rounds below 1
    // becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

} // namespace

namespace Theme {

Appearance appearanceOf(const QPalette &palette)
{
    // Lightness runs from 0 to 255; a window at exactly 128 counts as light.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance appearance()
{
    return appearanceOf(QGuiApplication::palette());
}

bool isDark()
{
    return appearance() == Appearance::dark;
}

QColor color(Tone tone, const QPalette &palette)
{
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return withAlpha(palette.color(QPalette::WindowText), secondaryAlpha);
    case Tone::tertiary: return withAlpha(palette.color(QPalette::WindowText), tertiaryAlpha);
    case Tone::gray: return opaque(neutralGray);
    // The other tones have light and dark values; one that forTone() does not know falls back to
    // the text colour.
    default: break;
    }
    const ScorePalette::Color *member = ScorePalette::forTone(tone);
    return member ? member->in(palette) : palette.color(QPalette::WindowText);
}

QColor color(Tone tone)
{
    return color(tone, QGuiApplication::palette());
}

QColor color(Ink ink, const QPalette &palette)
{
    return withAlpha(color(ink.tone, palette), ink.opacity);
}

QColor color(Ink ink)
{
    return color(ink, QGuiApplication::palette());
}

QString sansFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

QString serifFamily()
{
    return QStringLiteral("Noto Serif CJK SC");
}

QFont sansFont(double pixelSize)
{
    return pixelFont(sansFamily(), pixelSize);
}

QFont serifFont(double pixelSize)
{
    QFont f = pixelFont(serifFamily(), pixelSize);
    f.setStyleHint(QFont::Serif);
    return f;
}

QFont monoFont(double pixelSize)
{
    // The family comes from the system's fixed font; only the size and the hint are set here.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setStyleHint(QFont::Monospace);
    return f;
}

void applyApplicationFont()
{
    QApplication::setFont(larkBody());
}

} // namespace Theme

namespace ScorePalette {

QColor Color::resolve(Appearance appearance) const
{
    return opaque(appearance == Appearance::dark ? m_dark : m_light);
}

QColor Color::in(const QPalette &palette) const
{
    return resolve(Theme::appearanceOf(palette));
}

QColor Color::operator()() const
{
    // The result is a plain colour for the appearance at this moment, so ask again after a palette
    // change.
    return resolve(Theme::appearance());
}

const Color *forTone(Tone tone)
{
    switch (tone) {
    case Tone::excellent: return &excellent;
    case Tone::good: return &good;
    case Tone::fair: return &fair;
    case Tone::poor: return &poor;
    case Tone::accent: return &accent;
    case Tone::readAloud: return &readAloud;
    case Tone::retell: return &retell;
    case Tone::diary: return &diary;
    case Tone::record: return &record;
    case Tone::guideKeyword: return &guideKeyword;
    case Tone::guideExample: return &guideExample;
    // These four have no light and dark pair; Theme::color() handles them before it asks here.
    case Tone::primary:
    case Tone::secondary:
    case Tone::tertiary:
    case Tone::gray: break;
    }
    return nullptr;
}

} // namespace ScorePalette

const ScorePalette::Color &scoreColor(double score)
{
    // Comparisons with NaN are false, so a score that is not a number falls through to poor.
    if (score >= 85)
        return ScorePalette::excellent;
    // Each bound belongs to the better band: 85 is excellent, 84.9 is good, 55 is still fair.
    if (score >= 70)
        return ScorePalette::good;
    if (score >= 55)
        return ScorePalette::fair;
    return ScorePalette::poor;
}

const QFont &larkMeta()
{
    // Built on the first call and then shared; callers that need a variant copy it, as
    // larkTitle2Bold() does with larkTitle2().
    static const QFont f = Theme::sansFont(13);
    return f;
}

const QFont &larkBody()
{
    static const QFont f = Theme::sansFont(15);
    return f;
}

const QFont &larkTitle()
{
    static const QFont f = [] {
        QFont font = Theme::sansFont(22);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    return f;
}

const QFont &larkTitle2()
{
    static const QFont f = Theme::sansFont(17);
    return f;
}

const QFont &larkTitle2Bold()
{
    static const QFont f = [] {
        // Starts from the regular font, so a size change there carries over to the bold one.
        QFont font = larkTitle2();
        font.setBold(true);
        return font;
    }();
    return f;
}

const QFont &larkTitle3Bold()
{
    static const QFont f = [] {
        QFont font = Theme::sansFont(15);
        font.setBold(true);
        return font;
    }();
    return f;
}

const QFont &larkHeading()
{
    static const QFont f = [] {
        QFont h = Theme::sansFont(15);
        h.setWeight(QFont::DemiBold);
        return h;
    }();
    return f;
}

const QFont &larkMono()
{
    static const QFont f = Theme::monoFont(13);
    return f;
}

const ScorePalette::Color &ScorePalette::forModule(ModuleKind module)
{
    switch (module) {
    case ModuleKind::readAloud: return readAloud;
    case ModuleKind::retell: return retell;
    // Leaves the switch for the shared return, which also covers a value outside the enum.
    case ModuleKind::diary: break;
    }
    return diary;
}

} // namespace lark
