// Renders widgets, pages, dialogs and the whole main window (on fake
// services and fixture data) to PNG files for looking at them:
//   voxlark-shots OUTPUT_FOLDER [NAME_PATTERN]
//   voxlark-shots --list [NAME_PATTERN]
//   voxlark-shots --check [NAME_PATTERN]
// NAME_PATTERN is a regular expression a shot's name must contain a match of.
// Each shot is drawn in the light and the dark palette of the widget tests
// ("<name>-light.png", "<name>-dark.png"); the main window's states are named
// "window-…" and drawn at its minimum and its default size ("…-min",
// "…-default"). Runs offscreen unless told otherwise (QT_QPA_PLATFORM=xcb
// under scripts/with-x-server shows the real window).
// --check builds every shot in both palettes and, instead of drawing it,
// looks for text that is cut off (see support/ui/ClippedText.h); it names
// each finding and fails when there is one. CTest runs it.
#include "Shots.h"

#include "shell/MainWindow.h"
#include "support/EventWait.h"
#include "support/ui/ClippedText.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/QtTranslation.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace lark::shots {

namespace {

std::vector<Shot> &registry()
{
    static std::vector<Shot> shots;
    return shots;
}

// Builds a shot's widget at the shot's size and lets it settle.
QWidget *build(const Shot &shot)
{
    QWidget *widget = shot.make();
    widget->setAutoFillBackground(true);
    if (shot.size.width() <= 0) {
        // Dialogs: their own size.
        widget->resize(widget->sizeHint().expandedTo(widget->minimumSize()));
    } else if (shot.size.height() > 0) {
        widget->resize(shot.size);
    } else {
        // As tall as the content needs at the shot's width.
        widget->resize(shot.size.width(), 200);
        widget->show();
        QCoreApplication::processEvents();
        QLayout *layout = widget->layout();
        const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(shot.size.width())
                         : layout                                ? layout->totalSizeHint().height()
                                                                 : widget->sizeHint().height();
        widget->resize(shot.size.width(), std::max(height, 1));
    }
    widget->show();
    // Only the layout of what the shot built; a scene that waits for work of
    // its own does so itself (waitFor).
    test::deliverPostedEvents();
    return widget;
}

void dispose(QWidget *widget)
{
    delete widget;
    // Lets what the shot scheduled for after its widget (state kept alive
    // for it) go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

void waitFor(const char *what, const std::function<bool()> &condition)
{
    if (!test::waitUntil(condition))
        qFatal("a shot's scene never reached its state: %s", what);
}

void add(Shot shot)
{
    registry().push_back(std::move(shot));
}

Registrar::Registrar(const char *name, QSize size, std::function<QWidget *()> make)
{
    add(Shot{QString::fromUtf8(name), std::move(make), size});
}

WindowRegistrar::WindowRegistrar(const char *name, std::function<QWidget *()> make)
{
    const QString base = QString::fromUtf8(name);
    add(Shot{base + QStringLiteral("-min"), make, MainWindow::minimumSize});
    add(Shot{base + QStringLiteral("-default"), std::move(make), MainWindow::defaultSize});
}

namespace {

bool selected(const Shot &shot, const QRegularExpression &pattern)
{
    return pattern.pattern().isEmpty() || pattern.match(shot.name).hasMatch();
}

} // namespace

} // namespace lark::shots

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: voxlark-shots OUTPUT_FOLDER [NAME_PATTERN] | voxlark-shots --list|--check [NAME_PATTERN]\n";
        return 2;
    }
    const QRegularExpression pattern(args.size() > 2 ? args.at(2) : QString());
    if (!pattern.isValid()) {
        err << "not a regular expression: " << pattern.pattern() << "\n";
        return 2;
    }
    using lark::shots::Shot;
    if (args.at(1) == QLatin1String("--list")) {
        QTextStream out(stdout);
        for (const Shot &shot : lark::shots::registry())
            if (lark::shots::selected(shot, pattern))
                out << shot.name << "\n";
        return 0;
    }
    lark::test::applyFixedLook();
    // Qt's own dialogs speak Chinese, as in the application.
    lark::QtTranslation::install();
    const auto setLook = [](bool dark) {
        lark::test::setApplicationPalette(dark ? lark::test::darkPalette() : lark::test::lightPalette());
    };
    const auto lookName = [](bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); };

    if (args.at(1) == QLatin1String("--check")) {
        int checked = 0;
        int failed = 0;
        for (const Shot &shot : lark::shots::registry()) {
            if (!lark::shots::selected(shot, pattern))
                continue;
            bool foundAny = false;
            // The palettes differ in nothing that takes room, but a style
            // sheet chosen by look (a bolder dark title, a border) can.
            for (const bool dark : {false, true}) {
                setLook(dark);
                QWidget *widget = lark::shots::build(shot);
                const QStringList found = lark::test::clippedText(widget);
                lark::shots::dispose(widget);
                ++checked;
                if (found.isEmpty())
                    continue;
                foundAny = true;
                err << shot.name << "-" << lookName(dark) << ":\n";
                for (const QString &line : found)
                    err << "  " << line << "\n";
            }
            if (foundAny)
                ++failed;
        }
        setLook(false);
        err << checked << " shots checked (both palettes), " << failed << " with cut-off text\n";
        return checked > 0 && failed == 0 ? 0 : 1;
    }

    const QDir out(args.at(1));
    QDir().mkpath(out.path());

    int written = 0;
    for (const Shot &shot : lark::shots::registry()) {
        if (!lark::shots::selected(shot, pattern))
            continue;
        for (const bool dark : {false, true}) {
            setLook(dark);
            QWidget *widget = lark::shots::build(shot);
            const QString file =
                out.filePath(shot.name + QStringLiteral("-") + lookName(dark) + QStringLiteral(".png"));
            if (!widget->grab().save(file)) {
                err << "cannot write " << file << "\n";
                return 1;
            }
            ++written;
            lark::shots::dispose(widget);
        }
    }
    err << written << " screenshots in " << out.path() << "\n";
    return written > 0 ? 0 : 1;
}
