// The settings window as the rest of the program speaks of it: every
// "设置 → …" place a message sends the learner to is a tab (and section) of
// the real window, and the wheel over a settings page scrolls it rather than
// changing a control the learner never chose.
#include "ShellFixture.h"

#include "settings/SettingsView.h"
#include "shell/SettingsWindow.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "widgets/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace lark::test {
namespace {

// A place named in a source file: the text after "设置 → " up to the end of
// its string literal, and where it was found.
struct NamedPlace {
    QString text;
    QString where;
};

QList<NamedPlace> namedPlaces()
{
    static const QString arrow = QStringLiteral("设置 → ");
    QList<NamedPlace> out;
    for (const char *folder : {"core", "Voxlark"}) {
        QDirIterator it(QStringLiteral(VOXLARK_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int n = 0; n < lines.size(); ++n) {
                const QString &line = lines[n];
                for (qsizetype at = line.indexOf(arrow); at >= 0; at = line.indexOf(arrow, at + 1)) {
                    // The desktop's own settings ("系统设置 → …") are not ours.
                    if (line.mid(at - 2, 2) == QStringLiteral("系统"))
                        continue;
                    const qsizetype start = at + arrow.size();
                    const qsizetype end = line.indexOf(QLatin1Char('"'), start);
                    out.append({line.mid(start, end < 0 ? -1 : end - start),
                                QDir(QStringLiteral(VOXLARK_SOURCE_DIR)).relativeFilePath(path) + QLatin1Char(':')
                                    + QString::number(n + 1)});
                }
            }
        }
    }
    return out;
}

// The longest of `names` that `text` begins with, followed by the end of the
// text or a character that is not part of a name.
QString leadingName(const QString &text, const QStringList &names)
{
    QString best;
    for (const QString &name : names) {
        if (!text.startsWith(name) || name.size() <= best.size())
            continue;
        const QChar next = text.size() > name.size() ? text[name.size()] : QChar(' ');
        if (next.isSpace() || next.isPunct())
            best = name;
    }
    return best;
}

QStringList sectionTitles(const QWidget *page)
{
    QStringList out;
    for (const QLabel *label : page->findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        out << label->text();
    return out;
}

bool changesValueOnWheel(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
}

// The first such control of the page in the order Tab visits them: the one a
// page hands the focus to when it is shown.
QWidget *firstWheelControl(QWidget *page)
{
    QWidget *w = page;
    do {
        w = w->nextInFocusChain();
        if (page->isAncestorOf(w) && w->isVisible() && w->isEnabled() && changesValueOnWheel(w))
            return w;
    } while (w != page);
    return nullptr;
}

QAbstractScrollArea *pageAround(QWidget *control)
{
    for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            return area;
    return nullptr;
}

// What the control shows, whatever kind it is.
QString valueOf(const QWidget *w)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->text();
    return QString::number(static_cast<const QAbstractSlider *>(w)->value());
}

// One notch down from the window system: a spontaneous event, so Qt gives a
// wheel-focus control the focus on the way, as it does for a real mouse.
void turnWheelDown(QWidget *target)
{
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(target, &wheel);
}

class SettingsPlacesTest : public ShellTest {
protected:
    SettingsWindow *open(const QString &tag)
    {
        app().prefs().setSettingsTab(tag);
        SettingsWindow *settings = window->showSettings();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
        return settings;
    }
};

TEST_F(SettingsPlacesTest, EveryPlaceAMessageNamesIsATabOrSectionOfTheWindow)
{
    start();
    SettingsWindow *settings = open(QStringLiteral("general"));
    SettingsView *view = settings->view();
    QStringList titles;
    for (const QString &tag : view->tags())
        titles << view->tabButton(tag)->text();
    ASSERT_TRUE(titles.contains(QStringLiteral("用户"))) << "the real window, with the page it adds itself";

    const QList<NamedPlace> places = namedPlaces();
    // The scan finds the texts (a broken scan would find none), among them
    // one that names a section.
    ASSERT_GE(places.size(), 12);
    int sections = 0;
    for (const NamedPlace &place : places) {
        SCOPED_TRACE(place.where.toStdString() + ": 设置 → " + place.text.toStdString());
        const QString tab = leadingName(place.text, titles);
        ASSERT_FALSE(tab.isEmpty()) << "no tab of the settings window is called so";
        const QString rest = place.text.mid(tab.size());
        static const QString arrow = QStringLiteral(" → ");
        if (!rest.startsWith(arrow))
            continue;
        ++sections;
        QWidget *page = view->page(view->tags().value(titles.indexOf(tab)));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(leadingName(rest.mid(arrow.size()), sectionTitles(page)).isEmpty())
            << "the tab " << tab.toStdString()
            << " has no such section; it has: " << sectionTitles(page).join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_GE(sections, 1);
}

TEST_F(SettingsPlacesTest, TheWheelOverTheFirstControlOfEachTabScrollsThePageAndChangesNothing)
{
    ASSERT_TRUE(WheelGuard::installed());
    start();
    SettingsWindow *settings = open(QStringLiteral("general"));
    // The smallest window: the most pages have somewhere to scroll.
    settings->resize(settings->minimumSize());
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    SettingsView *view = settings->view();
    int configChanges = 0;
    observe(&app(), &app(), [&configChanges](AppState::Field field) {
        if (field == AppState::Field::Config)
            ++configChanges;
    });
    const QString configFile = app().configStore().configURL();
    QStringList scrolled;
    for (const QString &tag : view->tags()) {
        SCOPED_TRACE(tag.toStdString());
        QTest::mouseClick(view->tabButton(tag), Qt::LeftButton);
        ASSERT_EQ(view->currentTag(), tag);
        QWidget *page = view->page(tag);
        QWidget *control = firstWheelControl(page);
        if (!control)
            continue;
        QAbstractScrollArea *area = pageAround(control);
        ASSERT_NE(area, nullptr) << "every settings page scrolls when the window is small";
        QScrollBar *bar = area->verticalScrollBar();
        if (!QTest::qWaitFor([bar] { return bar->isVisible() && bar->maximum() > 0; }, 2000))
            continue; // the whole page fits: the control keeps Qt's behaviour
        bar->setValue(0);
        // The page hands its first control the focus, as a shown tab does.
        control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }));
        const QString before = valueOf(control);
        const AppConfig config = app().config();
        QFile file(configFile);
        const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const int changes = configChanges;
        for (int i = 0; i < 3; ++i)
            turnWheelDown(control->isVisible() ? control : page);
        settle();
        EXPECT_EQ(valueOf(control), before) << "the wheel changed a control the learner never chose";
        EXPECT_EQ(app().config(), config);
        EXPECT_EQ(configChanges, changes);
        QFile again(configFile);
        EXPECT_EQ(again.open(QIODevice::ReadOnly) ? again.readAll() : QByteArray(), stored);
        EXPECT_GT(bar->value(), 0) << "the page moved instead";
        scrolled << tag;
    }
    // The module pages are long enough to scroll even at a larger size.
    for (const char *tag : {"readAloud", "retell", "diary"})
        EXPECT_TRUE(scrolled.contains(QLatin1String(tag))) << tag << " was checked";
}

} // namespace
} // namespace lark::test
