#include "shell/PageFactory.h"

#include "shell/SessionHost.h"
#include "shell/UsersSettingsPage.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "widgets/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lark {

QWidget *makeTitledPage(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("titledPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    auto *label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("pageTitle"));
    QFont font = Theme::sansFont(24);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

QWidget *makePage(const SidebarItem &item, AppState &app, SessionHost &host, QWidget *parent)
{
    (void)app;
    (void)host;
    switch (item.kind) {
    case SidebarItem::Kind::module:
        switch (item.moduleKind) {
        case ModuleKind::readAloud:
            return makeTitledPage(item.label(), parent);
        case ModuleKind::retell:
            return makeTitledPage(item.label(), parent);
        case ModuleKind::diary:
            return makeTitledPage(item.label(), parent);
        }
        break;
    case SidebarItem::Kind::dashboard:
        return makeTitledPage(item.label(), parent);
    case SidebarItem::Kind::history:
        return makeTitledPage(item.label(), parent);
    case SidebarItem::Kind::bank:
        return makeTitledPage(item.label(), parent);
    case SidebarItem::Kind::onlineBank:
        return makeTitledPage(item.label(), parent);
    }
    return makeTitledPage(item.label(), parent);
}

QWidget *makeSetupStage(AppState &app, QWidget *parent)
{
    (void)app;
    return makeTitledPage(QStringLiteral("初始设置"), parent);
}

void openSettings(AppState &app)
{
    static QPointer<QTabWidget> window;
    if (!window) {
        window = new QTabWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("settingsWindow"));
        window->setWindowTitle(QStringLiteral("设置"));
        window->setDocumentMode(true);
        window->addTab(makeTitledPage(QStringLiteral("通用"), window), QStringLiteral("通用"));
        window->widget(0)->setProperty("tag", QStringLiteral("general"));
        auto *users = new UsersSettingsPage(app, window);
        users->setProperty("tag", QStringLiteral("users"));
        window->addTab(users, QStringLiteral("用户"));
        window->resize(640, 480);
        // The tab the window shows is the one the preferences remember.
        QObject::connect(window, &QTabWidget::currentChanged, window, [&app](int index) {
            if (window && window->widget(index))
                app.prefs().setSettingsTab(window->widget(index)->property("tag").toString());
        });
    }
    const QString tag = app.prefs().settingsTab();
    for (int i = 0; i < window->count(); ++i) {
        if (window->widget(i)->property("tag").toString() == tag) {
            QSignalBlocker blocker(window);
            window->setCurrentIndex(i);
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace lark
