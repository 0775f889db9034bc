// Shots of the whole main window on private folders with fixture data: each
// stage (setup, welcome, the pages view on every sidebar page), the settings'
// users page, the about dialog and the error alert.
#include "Shots.h"

#include "sessions/TakeLifecycle.h"
#include "settings/UsersSettingsPage.h"
#include "shell/AboutDialog.h"
#include "shell/BreathingBorder.h"
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/SettingsWindow.h"
#include "shell/StageView.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "storage/UnfinishedTakes.h"
#include "support/ui/WindowFixture.h"
#include "widgets/WindowPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

using namespace lark;

namespace {

// The shots' windows ask nothing; dialogs would open on no window.
Presenter &shotPresenter()
{
    static WindowPresenter presenter(nullptr);
    return presenter;
}

// The fixture outlives its widget by one turn of the event loop, so that
// nothing of the window still reaches for the state while it goes.
template <class W>
W *owning(W *widget, test::WindowFixture *fixture)
{
    QObject::connect(widget, &QObject::destroyed, qApp,
                     [fixture] { QTimer::singleShot(0, qApp, [fixture] { delete fixture; }); });
    return widget;
}

QWidget *window(test::WindowFixture::Start start, std::optional<SidebarItem> page = std::nullopt, int records = 0)
{
    auto *fixture = new test::WindowFixture;
    if (records > 0)
        fixture->addRecords(records);
    AppState &app = fixture->makeApp(start);
    if (page)
        app.setSelection(*page);
    return owning(new MainWindow(app), fixture);
}

QWidget *mainPage(const SidebarItem &item)
{
    return window(test::WindowFixture::Start::oneUser, item, 12);
}

} // namespace

VOXLARK_WINDOW_SHOT("window-setup")
{
    return window(test::WindowFixture::Start::firstRun);
}
VOXLARK_WINDOW_SHOT("window-welcome")
{
    return window(test::WindowFixture::Start::noUser);
}
VOXLARK_WINDOW_SHOT("window-readaloud")
{
    return mainPage(SidebarItem::module(ModuleKind::readAloud));
}
VOXLARK_WINDOW_SHOT("window-retell")
{
    return mainPage(SidebarItem::module(ModuleKind::retell));
}
VOXLARK_WINDOW_SHOT("window-diary")
{
    return mainPage(SidebarItem::module(ModuleKind::diary));
}
VOXLARK_WINDOW_SHOT("window-dashboard")
{
    return mainPage(SidebarItem::dashboard());
}
VOXLARK_WINDOW_SHOT("window-history")
{
    return mainPage(SidebarItem::history());
}
VOXLARK_WINDOW_SHOT("window-bank")
{
    return mainPage(SidebarItem::bank());
}
VOXLARK_WINDOW_SHOT("window-onlinebank")
{
    return mainPage(SidebarItem::onlineBank());
}

VOXLARK_WINDOW_SHOT("window-sidebar-hidden")
{
    auto *w = static_cast<MainWindow *>(mainPage(SidebarItem::dashboard()));
    w->sidebarAction()->trigger();
    return w;
}

VOXLARK_WINDOW_SHOT("window-quit-while-moving")
{
    // "退出" asked while the data moves: the window stays with the move's
    // progress until it ends.
    auto *fixture = new test::WindowFixture;
    fixture->addRecords(12);
    AppState &app = fixture->makeApp(test::WindowFixture::Start::oneUser);
    AppActivity::of(app).setStorageStage(AppActivity::StorageStage::moving);
    AppActivity::of(app).setMoveProgress({4210, 10000});
    auto *w = owning(new MainWindow(app), fixture);
    w->requestQuit(false);
    return w;
}

VOXLARK_WINDOW_SHOT("window-recording-glow")
{
    auto *w = static_cast<MainWindow *>(mainPage(SidebarItem::module(ModuleKind::readAloud)));
    // The glow as it looks fully faded in, without a take running.
    if (PagesView *view = w->stageView()->host() ? w->stageView()->host()->pagesView() : nullptr) {
        view->setSidebarVisible(false);
        view->border()->setClock([] { return 5.0; });
        view->border()->setActive(true);
        view->border()->setClock([] { return 100.0; });
        view->border()->tick();
    }
    return w;
}

VOXLARK_SHOT("users-settings", QSize(640, 420))
{
    auto *fixture = new test::WindowFixture;
    AppState &app = fixture->makeApp();
    app.addUser(QStringLiteral("阿明"));
    app.addUser(QStringLiteral("Lily"));
    app.switchUser(test::SessionEnvironment::userName);
    auto *page = owning(new UsersSettingsPage(app, shotPresenter()), fixture);
    page->beginRename(QStringLiteral("Lily"));
    return page;
}

VOXLARK_SHOT("about-dialog", QSize(0, 0))
{
    auto *about = new AboutDialog(AboutDialog::buildVersion(), AboutDialog::buildWebsite(), AboutDialog::buildEmail());
    about->resize(about->size());
    return about;
}

namespace {
// The window's alert with the given title and text, as the learner sees it.
QWidget *alertShot(const QString &title, const QString &text)
{
    WindowPresenter presenter(nullptr);
    presenter.ask(PresenterQuestion::alert(title, text), [](int) {});
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
            box->hide();
            box->setAttribute(Qt::WA_DeleteOnClose, false);
            return box;
        }
    }
    return new QWidget;
}

QWidget *errorAlert(const QString &text)
{
    return alertShot(QStringLiteral("出错了"), text);
}
} // namespace

VOXLARK_SHOT("error-alert", QSize(0, 0))
{
    return errorAlert(QStringLiteral("保存记录失败：磁盘已满"));
}

VOXLARK_SHOT("error-alert-take-left-unsaved", QSize(0, 0))
{
    return errorAlert(TakeLifecycle::leftUnsavedMessage(
        QStringLiteral(
            "无法写入文件 /home/xiaohe/文档/voxlark/users/小禾/records/2026-12-17/2026-12-17T09-30-12_readAloud/"
            "scores.json：设备上没有空间"),
        QStringLiteral("/home/xiaohe/文档/voxlark/users/小禾/records/2026-12-17/2026-12-17T09-30-12_readAloud")));
}

VOXLARK_SHOT("notice-unfinished-takes", QSize(0, 0))
{
    // Seven kept takes, more than the notice names, with every kind of
    // note beside a folder: seconds, under a second, no recording, and a
    // recording that cannot be read.
    UnfinishedTakes::Result found;
    const QList<std::optional<std::optional<double>>> audio{std::optional<double>(184.0),
                                                            std::optional<double>(0.4),
                                                            std::nullopt,
                                                            std::optional<double>(),
                                                            12.0,
                                                            3.0,
                                                            5.0};
    for (int i = 0; i < 7; ++i) {
        const QString folder =
            QStringLiteral("/home/xiaohe/文档/voxlark/users/小禾/records/2026-12-1%1/2026-12-1%1T09-30-12_diary")
                .arg(i);
        found.kept << folder;
        if (audio.at(i))
            found.keptAudioSeconds.insert(folder, *audio.at(i));
    }
    return alertShot(UnfinishedTakes::noticeTitle, *UnfinishedTakes::notice(found));
}

// A keyring that takes no keys: the key of a new profile works for this run
// only, and the learner is told so in the window's error alert.
VOXLARK_SHOT("notice-key-kept-for-this-run", QSize(0, 0))
{
    test::WindowFixture fixture;
    fixture.keys->unavailable = true;
    AppState &app = fixture.makeApp(test::WindowFixture::Start::oneUser);
    app.updateConfig([](AppConfig &c) {
        c.llmProfiles.append(LLMProfile(QStringLiteral("deepseek"), QStringLiteral("DeepSeek 深度求索（云端）"),
                                        QStringLiteral("https://api.deepseek.com/v1"),
                                        QStringLiteral("sk-0123456789abcdef"), QStringLiteral("deepseek-chat")));
    });
    if (!app.lastError())
        qFatal("the keyring's refusal was not told");
    return errorAlert(*app.lastError());
}

namespace {

// The message box a question opens, taken from the screen to be drawn alone.
QWidget *openedQuestion(const PresenterQuestion &question)
{
    static WindowPresenter presenter(nullptr);
    presenter.ask(question, [](int) {});
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
            box->hide();
            box->setAttribute(Qt::WA_DeleteOnClose, false);
            return box;
        }
    }
    return new QWidget;
}

const QString kLongName =
    QStringLiteral("这是一个名字很长很长的题库用来检查删除确认框能不能把整个名字都显示出来而不会被截断啊");

} // namespace

// Delete questions that name something long: the name wraps, whole.
VOXLARK_SHOT("delete-bank-alert-long-name", QSize(0, 0))
{
    PresenterQuestion question;
    question.message = QStringLiteral("删除整个题库「%1」？").arg(kLongName);
    question.informativeText = QStringLiteral("共 120 条内容会一起删除，已有的练习记录不受影响。");
    question.buttons = {{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    return openedQuestion(question);
}

VOXLARK_SHOT("delete-user-alert-long-name", QSize(0, 0))
{
    PresenterQuestion question;
    question.message = QStringLiteral("删除用户「%1」？").arg(kLongName);
    question.informativeText = QStringLiteral("该用户的所有练习记录、录音和题库会被永久删除，无法恢复。");
    question.buttons = {{QStringLiteral("删除用户和全部数据"), PresenterButton::Role::destructive},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    return openedQuestion(question);
}

// The settings window itself, with all its tabs, at the size it opens with.
VOXLARK_SHOT("settings-window", QSize(0, 0))
{
    auto *fixture = new test::WindowFixture;
    AppState &app = fixture->makeApp(test::WindowFixture::Start::oneUser);
    app.prefs().setSettingsTab(QStringLiteral("general"));
    auto *window = owning(new SettingsWindow(app, nullptr), fixture);
    window->resize(window->size());
    return window;
}

VOXLARK_SHOT("folder-dialog", QSize(0, 0))
{
    // The dialog of "选择…" on a settings page, opened on a folder that exists.
    static WindowPresenter presenter(nullptr);
    FileRequest request;
    request.mode = FileRequest::Mode::openFolder;
    request.title = QStringLiteral("选择文件夹");
    request.directory = QDir::tempPath();
    presenter.chooseFile(request, [](std::optional<QString>) {});
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible()) {
            dialog->hide();
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            return dialog;
        }
    }
    return new QWidget;
}
