/*
 * Builds the settings window around one view and its pages, and brings it to the front on request.
 */
#include "shell/SettingsWindow.h"

#include "settings/SettingsView.h"
#include "settings/UsersSettingsPage.h"
#include "widgets/WindowPresenter.h"

#include <QVBoxLayout>

namespace lark {

SettingsWindow::SettingsWindow(AppState &app, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_presenter(std::make_unique<WindowPresenter>(this))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("设置"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(app, *m_presenter, this);
    layout->addWidget(m_view);
    m_view->addPage(QStringLiteral("users"), new UsersSettingsPage(app, *m_presenter), QStringLiteral("用户"),
                    QStringLiteral("person.2"), 1);
    resize(m_view->sizeHint());
}

// Left to QWidget, the view would be deleted as a child in the base destructor, after the member
// m_presenter is already gone.
SettingsWindow::~SettingsWindow()
{
    // The pages hold the presenter: they go first.
    delete m_view;
}

Presenter &SettingsWindow::presenter() const
{
    return *m_presenter;
}

void SettingsWindow::present()
{
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace lark
