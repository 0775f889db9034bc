/*
 * Builds the widget for a sidebar entry and gives it the window title that the main window goes
 * by. makePage() picks the view by the entry's kind, and by module kind for the practice modules,
 * and passes it through one of the two titled() helpers. The sessions come from the host and are
 * not made here, so a practice page can be thrown away and rebuilt over the same session.
 */
#include "shell/PageFactory.h"

#include "banks/BankView.h"
#include "banks/OnlineBankView.h"
#include "diary/DiaryView.h"
#include "history/DashboardView.h"
#include "history/HistoryView.h"
#include "history/RecordOpener.h"
#include "readaloud/ReadAloudView.h"
#include "retell/RetellView.h"
#include "setup/SetupView.h"
#include "shell/SessionHost.h"
#include "state/AppState.h"
#include "widgets/Theme.h"

#include <QLabel>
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

namespace {

// The page's title travels as its window title (a page is never a window
// itself), so the pages view can follow any page without knowing its type.
template <typename Page>
Page *titled(Page *page)
{
    // The signal reports only later changes, so the present title has to be set by hand first.
    page->setWindowTitle(page->navigationTitle());
    QObject::connect(page, &Page::navigationTitleChanged, page, &QWidget::setWindowTitle);
    return page;
}

QWidget *titled(QWidget *page, const QString &title)
{
    page->setWindowTitle(title);
    return page;
}

} // namespace

QWidget *makePage(const SidebarItem &item, AppState &app, SessionHost &host, QWidget *parent)
{
    switch (item.kind) {
    case SidebarItem::Kind::module:
        switch (item.moduleKind) {
        case ModuleKind::readAloud: return titled(new ReadAloudView(app, host.readAloud(), parent));
        case ModuleKind::retell: return titled(new RetellView(app, host.retell(), parent));
        case ModuleKind::diary: return titled(new DiaryView(app, host.diary(), parent));
        }
        // A module kind without a case leaves the inner switch here and ends at the plain titled
        // page below.
        break;
    case SidebarItem::Kind::dashboard: return titled(new DashboardView(app, parent), QStringLiteral("练习日历"));
    case SidebarItem::Kind::history: {
        auto *view = new HistoryView(app, host.presenter(), parent);
        // The opener gets the same three sessions that the practice pages are built on.
        view->setRecordOpener(RecordOpener::forSessions(host.readAloud(), host.retell(), host.diary()));
        return titled(view, QStringLiteral("历史记录"));
    }
    case SidebarItem::Kind::bank:
        return titled(new BankView(app, host.presenter(), host.readAloud(), host.retell(), parent),
                      QStringLiteral("题库管理"));
    case SidebarItem::Kind::onlineBank: return titled(new OnlineBankView(app, parent), QStringLiteral("在线题库"));
    }
    // Reached only when no case above returned; the entry's label serves both as heading and as
    // window title, so the caller still gets a page and not null.
    return titled(makeTitledPage(item.label(), parent), item.label());
}

QWidget *makeSetupStage(AppState &app, QWidget *parent)
{
    return new SetupView(app, parent);
}

} // namespace lark
