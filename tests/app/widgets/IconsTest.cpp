#include "support/ui/WidgetTestSupport.h"
#include "widgets/Icons.h"

#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace lark;

namespace {

struct InkCount {
    int opaque = 0;
    int transparent = 0;
    int offColour = 0;
};

InkCount countPixels(const QPixmap &pm, const QColor &expected)
{
    InkCount n;
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 0) {
                ++n.transparent;
                continue;
            }
            if (c.alpha() > 200) {
                ++n.opaque;
                if (std::abs(c.red() - expected.red()) > 2 || std::abs(c.green() - expected.green()) > 2
                    || std::abs(c.blue() - expected.blue()) > 2)
                    ++n.offColour;
            }
        }
    }
    return n;
}

} // namespace

TEST(Icons, EverySymbolOfTheScreensHasAnIcon)
{
    // The symbol names the screens use; each must come out as a drawable icon,
    // from the fallback theme or from our own SVGs.
    const QStringList screens = {
        "book", "arrow.triangle.2.circlepath", "square.and.pencil", "calendar", "clock.arrow.circlepath",
        "books.vertical", "icloud.and.arrow.down", "play.circle.fill", "pause.circle.fill", "speaker.wave.2",
        "mic.fill", "stop.fill", "brain.head.profile", "xmark.circle.fill", "checkmark.square", "square",
        "person.crop.circle", "person.crop.circle.fill", "person.crop.circle.badge.plus", "person.2", "checkmark",
        "newspaper", "dot.radiowaves.up.forward", "chevron.right", "chevron.left", "chevron.down", "arrow.clockwise",
        "eye", "eye.slash", "exclamationmark.triangle", "lightbulb", "doc.on.doc", "wand.and.stars", "sparkles",
        "trash", "shippingbox", "folder", "circle", "largecircle.fill.circle", "checkmark.circle.fill",
        "text.alignleft", "text.aligncenter", "flame", "checkmark.seal.fill", "icloud.slash",
        "chart.line.uptrend.xyaxis", "slider.horizontal.3", "square.and.arrow.down", "arrow.down.circle",
    };
    for (const QString &s : screens) {
        EXPECT_TRUE(Icons::isKnown(s)) << s.toStdString();
        const QIcon icon = Icons::icon(s);
        ASSERT_FALSE(icon.isNull()) << s.toStdString();
        EXPECT_FALSE(icon.pixmap(24, 24).isNull()) << s.toStdString();
    }
    for (const QString &s : Icons::symbols())
        EXPECT_FALSE(Icons::sourceIcon(s).isNull()) << s.toStdString();
}

TEST(Icons, ThemeSymbolsUseFreedesktopNamesAndOwnSymbolsUseValidSvgs)
{
    EXPECT_EQ(Icons::themeNames("mic.fill").value(0), "audio-input-microphone");
    EXPECT_EQ(Icons::themeNames("trash").value(0), "edit-delete");
    EXPECT_TRUE(Icons::resourcePath("mic.fill").isEmpty());
    EXPECT_EQ(Icons::resourcePath("play.circle.fill"), ":/voxlark/icons/play.circle.fill.svg");
    Icons::install();
    EXPECT_EQ(QIcon::fallbackThemeName(), "breeze");
    int own = 0;
    for (const QString &s : Icons::symbols()) {
        const QString path = Icons::resourcePath(s);
        if (path.isEmpty()) {
            EXPECT_FALSE(Icons::themeNames(s).isEmpty()) << s.toStdString();
            continue;
        }
        ++own;
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        QSvgRenderer svg(path);
        EXPECT_TRUE(svg.isValid()) << path.toStdString();
        EXPECT_EQ(svg.defaultSize(), QSize(24, 24)) << path.toStdString();
    }
    EXPECT_GE(own, 5);
}

TEST(Icons, UnknownSymbolGivesANullIcon)
{
    EXPECT_FALSE(Icons::isKnown("no.such.symbol"));
    EXPECT_TRUE(Icons::icon("no.such.symbol").isNull());
    EXPECT_TRUE(Icons::themeNames("no.such.symbol").isEmpty());
    EXPECT_TRUE(Icons::resourcePath("no.such.symbol").isEmpty());
}

TEST(Icons, IconsAreDrawnInOneColourWithTheirHolesKept)
{
    const QColor red(200, 30, 40);
    const QPixmap pm = Icons::pixmap("play.circle.fill", 48, red);
    ASSERT_EQ(pm.size(), QSize(48, 48));
    const InkCount n = countPixels(pm, red);
    EXPECT_GT(n.opaque, 48 * 48 / 3);
    EXPECT_EQ(n.offColour, 0);
    // The play triangle is cut out of the disc: the centre is transparent.
    EXPECT_EQ(pm.toImage().pixelColor(24, 24).alpha(), 0);
    // A theme icon is recoloured the same way (at a size the theme draws crisply).
    const InkCount trash = countPixels(Icons::pixmap("trash", 22, red), red);
    EXPECT_GT(trash.opaque, 10);
    EXPECT_EQ(trash.offColour, 0);
}

TEST(Icons, DefaultInkFollowsThePaletteAtEveryPaint)
{
    const QIcon icon = Icons::icon("xmark.circle.fill");
    const QColor lightText = test::lightPalette().color(QPalette::WindowText);
    EXPECT_EQ(countPixels(icon.pixmap(32, 32), lightText).offColour, 0);
    {
        // The same icon object, drawn after the switch, takes the dark text colour.
        test::PaletteScope dark(test::darkPalette());
        const QColor darkText = test::darkPalette().color(QPalette::WindowText);
        const InkCount n = countPixels(icon.pixmap(32, 32), darkText);
        EXPECT_GT(n.opaque, 100);
        EXPECT_EQ(n.offColour, 0);
    }
    // An accent icon takes the accent of the palette in use.
    const QIcon accent = Icons::icon("person.crop.circle.badge.plus", ScorePalette::accent.ink());
    EXPECT_EQ(countPixels(accent.pixmap(32, 32), ScorePalette::accent.resolve(Appearance::light)).offColour, 0);
    // Disabled icons are faint: no pixel is drawn at full strength.
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    int strongest = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            strongest = std::max(strongest, disabled.pixelColor(x, y).alpha());
    EXPECT_GT(strongest, 0);
    EXPECT_LT(strongest, 128);
}
