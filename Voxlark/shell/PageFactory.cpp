#include "shell/PageFactory.h"

#include "banks/BankView.h"
#include "banks/OnlineBankView.h"
#include "history/DashboardView.h"
#include "history/HistoryView.h"
#include "history/RecordOpener.h"
#include "readaloud/ReadAloudView.h"
#include "retell/RetellView.h"
#include "setup/SetupView.h"
#include "shell/SessionHost.h"
#include "speak/DiaryView.h"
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

QWidget *makePage(const SidebarItem &item, AppState &app, SessionHost &host, QWidget *parent)
{
    switch (item.kind) {
    case SidebarItem::Kind::module:
        switch (item.moduleKind) {
        case ModuleKind::readAloud:
            return new ReadAloudView(app, host.readAloud(), parent);
        case ModuleKind::retell:
            return new RetellView(app, host.retell(), parent);
        case ModuleKind::diary:
            return new DiaryView(app, host.diary(), parent);
        }
        break;
    case SidebarItem::Kind::dashboard:
        return new DashboardView(app, parent);
    case SidebarItem::Kind::history: {
        auto *view = new HistoryView(app, parent);
        view->setRecordOpener(RecordOpener::forSessions(host.readAloud(), host.retell(), host.diary()));
        return view;
    }
    case SidebarItem::Kind::bank:
        return new BankView(app, host.readAloud(), host.retell(), parent);
    case SidebarItem::Kind::onlineBank:
        return new OnlineBankView(app, parent);
    }
    return makeTitledPage(item.label(), parent);
}

QWidget *makeSetupStage(AppState &app, QWidget *parent)
{
    return new SetupView(app, parent);
}

} // namespace lark
