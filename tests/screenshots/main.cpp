// Renders the shared widgets to PNG files for looking at them:
//   practice-widget-shots OUTPUT_FOLDER [NAME_FILTER]
// Each shot is drawn in the light and the dark palette of the widget tests
// ("<name>-light.png", "<name>-dark.png"). Runs offscreen unless told
// otherwise.
#include "Shots.h"

#include "support/ui/WidgetTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include <vector>

namespace lark::shots {

namespace {

std::vector<Shot> &registry()
{
    static std::vector<Shot> shots;
    return shots;
}

} // namespace

void add(Shot shot)
{
    registry().push_back(std::move(shot));
}

Registrar::Registrar(const char *name, QSize size, std::function<QWidget *()> make)
{
    add(Shot{QString::fromUtf8(name), std::move(make), size});
}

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
        err << "usage: practice-widget-shots OUTPUT_FOLDER [NAME_FILTER]\n";
        return 2;
    }
    const QDir out(args.at(1));
    QDir().mkpath(out.path());
    const QString filter = args.size() > 2 ? args.at(2) : QString();
    lark::test::applyFixedLook();

    int written = 0;
    for (const lark::shots::Shot &shot : lark::shots::registry()) {
        if (!filter.isEmpty() && !shot.name.contains(filter))
            continue;
        for (const bool dark : {false, true}) {
            lark::test::setApplicationPalette(dark ? lark::test::darkPalette() : lark::test::lightPalette());
            QWidget *widget = shot.make();
            widget->setAutoFillBackground(true);
            widget->resize(shot.size);
            widget->show();
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QString file = out.filePath(shot.name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            if (!widget->grab().save(file)) {
                err << "cannot write " << file << "\n";
                return 1;
            }
            ++written;
            delete widget;
        }
    }
    err << written << " screenshots in " << out.path() << "\n";
    return written > 0 ? 0 : 1;
}
