/*
 * Checks that the filled buttons really paint their tint, by rendering a button into an image and
 * reading one pixel, besides asking the button for its colour. PaletteScope sets the light or dark
 * look while it lives. The first test makes a new button in each look; the second changes the look
 * around a button that already exists.
 */
#include "widgets/ProminentButton.h"
#include "support/ui/WidgetTestSupport.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace lark;

namespace {

// The colour inside the button's edge, clear of its text and of the rounded
// corners.
QColor fillPixel(QPushButton &button)
{
    // grab() renders the widget without showing it, so these tests need no window on screen.
    const QImage image = button.grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// Each channel may differ by 2, which allows for rounding while painting: 100 and 102 match, 100
// and 103 do not.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(ProminentButton, IsFilledWithItsTintInBothLooksAndFadesWhenDisabled)
{
    struct Case {
        const char *name;
        bool dark;
        bool destructive;
        QColor fill;
    };
    const Case cases[] = {
        {"prominent light", false, false, QColor(ScorePalette::accent.light())},
        {"prominent dark", true, false, QColor(ScorePalette::accent.dark())},
        {"destructive light", false, true, QColor(ScorePalette::record.light())},
        {"destructive dark", true, true, QColor(ScorePalette::record.dark())},
    };
    for (const Case &c : cases) {
        // Declared before the button, so the button is built under this look and destroyed before
        // the former one returns.
        test::PaletteScope look(c.dark ? test::darkPalette() : test::lightPalette());
        std::unique_ptr<ProminentButton> button(c.destructive ? new DestructiveButton(QStringLiteral("说完了"))
                                                              : new ProminentButton(QStringLiteral("开始复述")));
        button->resize(button->sizeHint());
        EXPECT_EQ(button->fillColor(), c.fill) << c.name;
        EXPECT_TRUE(near(fillPixel(*button), c.fill)) << c.name << " " << fillPixel(*button).name().toStdString();
        // A plain button of the same look is not filled with the tint.
        QPushButton plain(QStringLiteral("开始复述"));
        // The same size puts the sampled pixel at the same place in both buttons.
        plain.resize(button->size());
        EXPECT_FALSE(near(fillPixel(plain), c.fill)) << c.name;
        // Text and fill stay apart, in either look.
        EXPECT_GT(std::abs(button->textColor().lightness() - c.fill.lightness()), 60) << c.name;
        EXPECT_GE(button->minimumHeight(), 32) << c.name;

        // Comes last in the loop because the checks above need the enabled fill.
        button->setEnabled(false);
        EXPECT_FALSE(near(fillPixel(*button), c.fill)) << c.name << " disabled";
    }
}

TEST(ProminentButton, FollowsALookChangeAfterItWasMade)
{
    test::PaletteScope light(test::lightPalette());
    ProminentButton button(QStringLiteral("开始口述"));
    button.setSymbol(QStringLiteral("mic.fill"));
    button.resize(button.sizeHint());
    // Establishes the light fill first, so that the dark one below is a real change.
    ASSERT_TRUE(near(fillPixel(button), QColor(ScorePalette::accent.light())));
    {
        // The same button is painted again, with no call on it in between, so it has to pick up
        // the new tint by itself.
        test::PaletteScope dark(test::darkPalette());
        EXPECT_TRUE(near(fillPixel(button), QColor(ScorePalette::accent.dark())))
            << fillPixel(button).name().toStdString();
        EXPECT_FALSE(button.icon().isNull());
    }
    EXPECT_TRUE(near(fillPixel(button), QColor(ScorePalette::accent.light())));
}
