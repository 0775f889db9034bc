/*
 * Pins the colours and fonts shared by the widgets: score bands, light and dark values, text tones
 * and their opacity, font sizes and faces. Colours are resolved either against a palette passed in
 * or, through the call operator, against the application's current one. Tests of the second route
 * change the application palette inside a PaletteScope and check that the light look is back once
 * it ends.
 */
#include "widgets/Theme.h"
#include "support/ui/WidgetTestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace lark;

TEST(ScoreColor, BandsTakeTheHigherColourAtTheirThresholds)
{
    struct Case {
        double score;
        const ScorePalette::Color *expected;
    };
    // The pairs straddle the lower bound of a band, which belongs to the higher colour: 85 is
    // excellent and 84.99 is good. Scores outside 0 to 100 take the nearest end. NaN compares
    // false with everything, so its place in the lowest band is pinned as well.
    const Case cases[] = {
        {100, &ScorePalette::excellent},
        {85, &ScorePalette::excellent},
        {84.99, &ScorePalette::good},
        {70, &ScorePalette::good},
        {69.99, &ScorePalette::fair},
        {55, &ScorePalette::fair},
        {54.99, &ScorePalette::poor},
        {0, &ScorePalette::poor},
        {140, &ScorePalette::excellent},
        {-5, &ScorePalette::poor},
        {std::numeric_limits<double>::quiet_NaN(), &ScorePalette::poor},
        {std::numeric_limits<double>::infinity(), &ScorePalette::excellent},
    };
    // Addresses are compared, not colour values, so the test tells which palette member was
    // returned even where two members look alike in one appearance.
    for (const Case &c : cases)
        EXPECT_EQ(&scoreColor(c.score), c.expected) << "score " << c.score;
}

TEST(ScorePalette, EachMemberHasItsLightAndDarkValue)
{
    struct Case {
        const ScorePalette::Color *color;
        Tone tone;
        const char *light;
        const char *dark;
    };
    const Case cases[] = {
        {&ScorePalette::excellent, Tone::excellent, "#0b7a55", "#34d399"},
        {&ScorePalette::good, Tone::good, "#4d7c0f", "#a3e635"},
        {&ScorePalette::fair, Tone::fair, "#b45309", "#fbbf24"},
        {&ScorePalette::poor, Tone::poor, "#be123c", "#fb7185"},
        {&ScorePalette::accent, Tone::accent, "#0369a1", "#22d3ee"},
        {&ScorePalette::readAloud, Tone::readAloud, "#2563eb", "#6aa7ff"},
        {&ScorePalette::retell, Tone::retell, "#7e22ce", "#c084fc"},
        {&ScorePalette::diary, Tone::diary, "#a21caf", "#f0abfc"},
        {&ScorePalette::record, Tone::record, "#e11d48", "#fb7185"},
        {&ScorePalette::guideKeyword, Tone::guideKeyword, "#6d28d9", "#c4b5fd"},
        {&ScorePalette::guideExample, Tone::guideExample, "#0e7490", "#67e8f9"},
    };
    for (const Case &c : cases) {
        // The link between member and tone is checked in both directions, so a member registered
        // under the wrong tone shows up here.
        EXPECT_EQ(c.color->tone(), c.tone);
        EXPECT_EQ(ScorePalette::forTone(c.tone), c.color);
        // name() gives #rrggbb and leaves the alpha out, which is why opacity has a check of its
        // own below.
        EXPECT_EQ(c.color->in(test::lightPalette()).name(), c.light);
        EXPECT_EQ(c.color->in(test::darkPalette()).name(), c.dark);
        EXPECT_EQ(c.color->resolve(Appearance::dark).alpha(), 255);
        EXPECT_EQ(Theme::color(c.tone, test::darkPalette()).name(), c.dark);
    }
    // Two members that share the dark value and differ in the light one.
    EXPECT_EQ(ScorePalette::record.resolve(Appearance::dark), ScorePalette::poor.resolve(Appearance::dark));
    EXPECT_NE(ScorePalette::record.resolve(Appearance::light), ScorePalette::poor.resolve(Appearance::light));
}

TEST(Theme, AppearanceFollowsTheApplicationPalette)
{
    EXPECT_EQ(Theme::appearanceOf(test::lightPalette()), Appearance::light);
    EXPECT_EQ(Theme::appearanceOf(test::darkPalette()), Appearance::dark);
    EXPECT_FALSE(Theme::isDark());
    // The call without a palette reads the application's palette at that moment, so a caller that
    // keeps the resulting QColor keeps the old look after a change.
    EXPECT_EQ(ScorePalette::accent().name(), "#0369a1");
    {
        test::PaletteScope dark(test::darkPalette());
        EXPECT_TRUE(Theme::isDark());
        EXPECT_EQ(ScorePalette::accent().name(), "#22d3ee");
        // A score of 90 is above 85, so this is the excellent colour in its dark value.
        EXPECT_EQ(scoreColor(90)().name(), "#34d399");
    }
    EXPECT_EQ(ScorePalette::accent().name(), "#0369a1");
}

TEST(Theme, SystemTonesComeFromThePaletteText)
{
    const QPalette light = test::lightPalette();
    const QColor text = light.color(QPalette::WindowText);
    EXPECT_EQ(Theme::color(Tone::primary, light), text);
    const QColor secondary = Theme::color(Tone::secondary, light);
    // rgb() reports the colour as opaque, so this compares hue alone: secondary text is the
    // window's text colour made fainter, and the next lines bound how faint.
    EXPECT_EQ(secondary.rgb(), text.rgb());
    EXPECT_GT(secondary.alphaF(), 0.3);
    EXPECT_LT(secondary.alphaF(), 0.8);
    EXPECT_LT(Theme::color(Tone::tertiary, light).alphaF(), secondary.alphaF());
    // The gray of missed characters is the same on both windows.
    EXPECT_EQ(Theme::color(Tone::gray, light), Theme::color(Tone::gray, test::darkPalette()));
    // An ink's opacity multiplies the tone's own.
    EXPECT_NEAR(Theme::color(Ink{Tone::accent, 0.25}, light).alphaF(), 0.25, 0.01);
    // The two opacities multiply: a secondary tone at 0.5 would give 0.5 * 0.6 = 0.3. The
    // tolerance leaves room for the rounding of stored alpha values.
    EXPECT_NEAR(Theme::color(Ink{Tone::secondary, 0.6}, light).alphaF(), secondary.alphaF() * 0.6, 0.01);
    EXPECT_EQ(Theme::color(Tone::primary, test::darkPalette()), test::darkPalette().color(QPalette::WindowText));
}

TEST(Theme, FixedFontsHaveTheirPixelSizesAndFaces)
{
    // pixelSize() is -1 for a font sized in points, so these checks also prove that the sizes are
    // set in pixels.
    EXPECT_EQ(larkMeta().pixelSize(), 13);
    EXPECT_EQ(larkBody().pixelSize(), 15);
    EXPECT_EQ(larkHeading().pixelSize(), 15);
    EXPECT_EQ(larkHeading().weight(), QFont::DemiBold);
    EXPECT_EQ(larkBody().weight(), QFont::Normal);
    EXPECT_EQ(larkMono().pixelSize(), 13);
    // QFont reports what was asked for, while QFontInfo reports the font actually matched. A
    // missing face would therefore be noticed here and not by asking the QFont.
    EXPECT_TRUE(QFontInfo(larkMono()).fixedPitch());
    EXPECT_FALSE(QFontInfo(larkBody()).fixedPitch());
    // The same object on every call: made once.
    EXPECT_EQ(&larkBody(), &larkBody());
    // The CJK face is installed with the dependencies and is what Chinese is drawn with.
    EXPECT_EQ(QFontInfo(larkBody()).family(), "Noto Sans CJK SC");
    EXPECT_EQ(QFontInfo(Theme::serifFont(20)).family(), "Noto Serif CJK SC");
    EXPECT_EQ(QApplication::font().family(), "Noto Sans CJK SC");
}

TEST(Theme, EachTitleStyleHasOneSizeAndWeight)
{
    struct Style {
        const char *name;
        // A reference, so the table looks at the shared font itself and makes no copy.
        const QFont &font;
        int pixels;
        int weight;
    };
    const Style styles[] = {
        {"title", larkTitle(), 22, QFont::DemiBold},
        {"title 2", larkTitle2(), 17, QFont::Normal},
        {"title 2 bold", larkTitle2Bold(), 17, QFont::Bold},
        {"title 3 bold", larkTitle3Bold(), 15, QFont::Bold},
    };
    for (const Style &style : styles) {
        SCOPED_TRACE(style.name);
        EXPECT_EQ(style.font.pixelSize(), style.pixels);
        EXPECT_EQ(style.font.weight(), style.weight);
        EXPECT_EQ(QFontInfo(style.font).family(), "Noto Sans CJK SC");
    }
    // A heading style is never bigger than the style above it.
    EXPECT_GT(larkTitle().pixelSize(), larkTitle2().pixelSize());
    // The sizes run 22, 17, 15. Title 2 and its bold form share 17 and differ only in weight, so
    // they are not compared with each other.
    EXPECT_GT(larkTitle2().pixelSize(), larkTitle3Bold().pixelSize());
    EXPECT_EQ(&larkTitle2Bold(), &larkTitle2Bold());
}

TEST(Theme, WidgetsHearOfAPaletteChange)
{
    // Widgets of ours repaint on this event; it must reach an ordinary widget
    // when the application palette changes between light and dark.
    class Probe : public QWidget {
    public:
        int changes = 0;

    protected:
        void changeEvent(QEvent *e) override
        {
            if (e->type() == QEvent::PaletteChange)
                ++changes;
            // The base class still has to see the event, or QWidget's own handling of the change
            // would be lost.
            QWidget::changeEvent(e);
        }
    } probe;
    {
        test::PaletteScope dark(test::darkPalette());
        // At least one, because the number of palette events per change is up to Qt. The event
        // must have arrived by the time the scope's constructor returns.
        EXPECT_GE(probe.changes, 1);
        // The probe sets no palette of its own, so it takes on the application's.
        EXPECT_EQ(Theme::appearanceOf(probe.palette()), Appearance::dark);
    }
    EXPECT_EQ(Theme::appearanceOf(probe.palette()), Appearance::light);
}
