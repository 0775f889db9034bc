#include "widgets/Icons.h"
#include "config/ModuleKind.h"
#include "support/ui/WidgetTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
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

// The dotted symbol names written in the sources of the screens: every
// "a.b" literal there that is not a file name.
QStringList dottedSymbolsInSources()
{
    static const QRegularExpression literal(
        QStringLiteral(R"re(QStringLiteral\("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)"\))re"));
    static const QStringList fileEndings = {"json", "txt", "lock", "svg", "png", "wav", "gguf", "onnx", "md"};
    static const QStringList screenFolders = {"widgets",   "shortcuts", "report", "pickers", "records",
                                              "readaloud", "retell",    "diary",  "history", "banks",
                                              "setup",     "settings",  "shell"};
    QStringList out;
    for (const QString &folder : screenFolders) {
        QDirIterator it(QStringLiteral(VOXLARK_SOURCE_DIR "/Voxlark/") + folder,
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch &m : literal.globalMatch(text)) {
                const QString name = m.captured(1);
                if (!fileEndings.contains(name.section(QLatin1Char('.'), -1)) && !out.contains(name))
                    out << name;
            }
        }
    }
    return out;
}

} // namespace

TEST(Icons, EverySymbolOfTheScreensHasAnIcon)
{
    // The symbols without a dot, which no scan of the sources tells from
    // other words: the buttons, marks and pages that name them.
    QStringList screens = {
        "book",
        "calendar",
        "trash",
        "plus",
        "minus",
        "xmark",
        "checkmark",
        "square",
        "circle",
        "lightbulb",
        "sparkles",
        "flame",
        "eye",
        "newspaper",
        "folder",
        "shippingbox",
        "cpu",
        "gearshape",
        // the spoken-practice buttons "随机抽题", "重新转录" and "再口述一次"
        "dice",
        "waveform",
        "mic",
    };
    for (ModuleKind module : moduleKind::allCases())
        screens << moduleKind::symbol(module);
    const QStringList dotted = dottedSymbolsInSources();
    // The scan finds the symbols (a broken pattern would find none).
    EXPECT_TRUE(dotted.contains("chart.bar.doc.horizontal"));
    EXPECT_TRUE(dotted.contains("arrow.down.circle"));
    screens << dotted;
    for (const QString &s : std::as_const(screens)) {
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

TEST(Icons, TheCurrentUsersFilledPersonDiffersFromTheOutlinedOne)
{
    // The users list marks the current user by the filled symbol alone: the
    // two must differ on the pixels the learner sees, at the list's size.
    const QColor ink(35, 38, 41);
    for (const int size : {18, 36}) {
        SCOPED_TRACE(size);
        const QImage outlined = Icons::pixmap("person.crop.circle", size, ink).toImage();
        const QImage filled = Icons::pixmap("person.crop.circle.fill", size, ink).toImage();
        ASSERT_EQ(outlined.size(), filled.size());
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAbs(outlined.pixelColor(x, y).alpha() - filled.pixelColor(x, y).alpha()) > 96)
                    ++differing;
        EXPECT_GT(differing, size * size / 8) << "the two person icons look alike";
        // The filled one is the heavier mark: its disc is solid around the cut-out person.
        EXPECT_GT(countPixels(QPixmap::fromImage(filled), ink).opaque,
                  countPixels(QPixmap::fromImage(outlined), ink).opaque * 3 / 2);
        EXPECT_EQ(countPixels(QPixmap::fromImage(filled), ink).offColour, 0);
    }
}
