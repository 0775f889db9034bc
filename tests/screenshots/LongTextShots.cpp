// Long texts where they are most easily cut: the retell guide area after a
// first guide failed its retries and after a regeneration failed (at the
// page's size in the smallest main window and at a large one), the alert
// asking to delete a bank whose name is 300 characters with a 100-letter
// Latin run, and an open bank whose text has such a title.
#include "BankWorld.h"
#include "Shots.h"

#include "banks/BankView.h"
#include "content/BankStore.h"
#include "retell/RetellControlBar.h"
#include "retell/RetellView.h"
#include "sessions/RetellSession.h"
#include "state/AppState.h"
#include "storage/APIKeyStore.h"
#include "support/ChatReplies.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/SessionHarness.h"
#include "update/Updater.h"
#include "widgets/Motion.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/WindowPresenter.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace lark;
using namespace lark::test;

namespace {

// 300 characters: Chinese around a run of 100 Latin letters.
QString longName(const QString &head)
{
    QString latin;
    for (int i = 0; i < 100; ++i)
        latin += QChar(u'a' + i % 26);
    QString name = head + latin;
    while (name.size() < 300)
        name += QStringLiteral("这个名字还在继续");
    return name.left(300);
}

// What a server says when it is overloaded, with a request id that has no
// place to break.
const QByteArray kFailure = "The upstream model is overloaded right now; please wait a moment and try again. "
                            "request_id=0f3c9a7be21d44c8a1f0e6d2b7c35a9e";

const QString kPassage = QStringLiteral("今天天气很好，我们去公园散步。公园里的桃花开了，很多人带着孩子来拍照。"
                                        "我们沿着湖边走了一圈，又在长椅上坐了一会儿，看老人们下棋。");

QJsonObject guide()
{
    const auto segment = [](const QString &text, const QString &role, const QString &note) {
        return QJsonObject{{"text", text}, {"role", role}, {"note", note}, {"keywords", QJsonArray{}}};
    };
    return QJsonObject{
        {"outline", QStringLiteral("天气 → 散步 → 桃花")},
        {"segments", QJsonArray{segment(QStringLiteral("今天天气很好，我们去公园散步。"), QStringLiteral("背景"),
                                        QStringLiteral("先交代天气和去哪里。")),
                                segment(QStringLiteral("公园里的桃花开了，很多人带着孩子来拍照。我们沿着湖边走了一圈，"
                                                       "又在长椅上坐了一会儿，看老人们下棋。"),
                                        QStringLiteral("见闻"), QStringLiteral("抓住最有画面感的一句。"))}},
        {"examples", QJsonArray{}}};
}

// A retell page in the guided mode whose guide generation fails: the
// first generation (no guide) or a regeneration of a written guide.
struct GuideScene {
    GuideScene()
    {
        Motion::setReduced(true);
        AppConfig config = h.config();
        LLMProfile profile(QStringLiteral("P"), QStringLiteral("评分"), server.baseURL(), QStringLiteral("sk-test"),
                           QStringLiteral("grader-model"));
        config.llmProfiles = {profile};
        config.fontSize = 20;
        h.makeApp(config);
        session = RetellSession::create(h.app(), h.players.factory());
        session->begin(
            RetellSource{std::nullopt, NewsSource(longName(QStringLiteral("周末去公园散步")),
                                                  QStringLiteral("https://news.example/weekend"), kPassage)});
    }
    void failNext()
    {
        for (int i = 0; i < 3; ++i)
            server.enqueue(FakeChatServer::Reply::plain(500, kFailure));
    }
    RetellView *page(bool regenerate)
    {
        auto *view = new RetellView(h.app(), session);
        QObject::connect(view, &QObject::destroyed, [this] { delete this; });
        if (regenerate)
            server.enqueue(plainReply(jsonText(guide())));
        else
            failNext();
        session->setMode(RetellMode::guided);
        if (regenerate) {
            shots::waitFor("the guide", [this] {
                return session->guideLoader().guide().has_value() && !session->guideLoader().guideLoading();
            });
            deliverPostedEvents();
            failNext();
            view->controls()->button(QStringLiteral("retellReadyRegenerateGuide"))->click();
        }
        shots::waitFor("the failed guide", [this] {
            return session->guideLoader().guideFailed() && !session->guideLoader().guideLoading();
        });
        deliverPostedEvents();
        return view;
    }
    FakeChatServer server;
    SessionHarness h;
    std::shared_ptr<RetellSession> session;
};

// A world with one bank of a long name whose first text has a long title.
shots::BankWorld &longBankWorld()
{
    shots::BankWorld &w = shots::bankWorld();
    BankCollection bank;
    bank.id = QStringLiteral("long");
    bank.name = longName(QStringLiteral("题库"));
    bank.importedAt = QDateTime(QDate(2026, 11, 3), QTime(9, 0), Qt::UTC);
    bank.hasFixedID = true;
    bank.description = longName(QStringLiteral("说明"));
    bank.items = {BankItem(QStringLiteral("long-0"), longName(QStringLiteral("标题")), kPassage),
                  BankItem(QStringLiteral("long-1"), QStringLiteral("春晓"),
                           QStringLiteral("春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"))};
    w.store().save(bank);
    return w;
}

// A bank page in a window that asks through a presenter of its own; the
// presenter goes with the window.
struct AskingBankView {
    explicit AskingBankView(AppState &app) : window(new QWidget), presenter(window)
    {
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new BankView(app, presenter, window);
        layout->addWidget(view);
        QObject::connect(window, &QObject::destroyed, [this] { delete this; });
    }
    QWidget *window;
    WindowPresenter presenter;
    BankView *view = nullptr;
};

} // namespace

VOXLARK_SHOT("long-retell-guide-failed-small", QSize(660, 540))
{
    return (new GuideScene)->page(false);
}

VOXLARK_SHOT("long-retell-guide-failed", QSize(1000, 800))
{
    return (new GuideScene)->page(false);
}

VOXLARK_SHOT("long-retell-guide-regenerate-failed-small", QSize(660, 540))
{
    return (new GuideScene)->page(true);
}

VOXLARK_SHOT("long-retell-guide-regenerate-failed", QSize(1000, 800))
{
    return (new GuideScene)->page(true);
}

VOXLARK_SHOT("long-bank-open-title", QSize(1000, 700))
{
    shots::BankWorld &w = longBankWorld();
    auto *asking = new AskingBankView(*w.app);
    asking->view->open(*asking->view->library().collection(QStringLiteral("long")));
    asking->view->setSelectedItemIDs({QStringLiteral("long-0")});
    return asking->window;
}

// The delete alert, opened from the bank page as the learner opens it: a
// dialog of its own size.
VOXLARK_SHOT("long-bank-delete-alert", QSize())
{
    shots::BankWorld &w = longBankWorld();
    auto *asking = new AskingBankView(*w.app);
    QWidget *window = asking->window;
    window->resize(900, 600);
    window->show();
    asking->view->setSelecting(true);
    asking->view->setSelectedIDs({QStringLiteral("long")});
    asking->view->confirmDelete();
    QMessageBox *box = nullptr;
    shots::waitFor("the delete alert", [&] {
        box = window->findChild<QMessageBox *>();
        return box != nullptr;
    });
    // The page's window goes with its alert.
    QObject::connect(box, &QObject::destroyed, window, &QObject::deleteLater);
    return box;
}
