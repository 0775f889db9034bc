// Shots of the read-aloud page on a real session: the chooser with the
// passages of a news feed served on 127.0.0.1, the reader while a take is
// recorded (live colours, clock, meter), and the scored take with its
// summary and recording.
#include "Shots.h"

#include "content/BankStore.h"
#include "pickers/NewsFeedList.h"
#include "readaloud/ReadAloudChooser.h"
#include "readaloud/ReadAloudView.h"
#include "sessions/ReadAloudSession.h"
#include "state/UiPrefs.h"
#include "support/EventWait.h"
#include "support/NewsTestServer.h"
#include "support/SessionHarness.h"
#include "widgets/CardStyle.h"
#include "widgets/Motion.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QVBoxLayout>

using namespace lark;
using Phase = ReadAloudSession::Phase;

namespace {

const QString kPassage =
    QStringLiteral("今天天气很好，我们去公园散步。公园里的花开了，湖边有很多人在钓鱼，孩子们在草地上放风筝。");

QString cjk(int n, int seed)
{
    static const QString base = QStringLiteral("城市夜晚灯火通明市民走上街头观看演出感受节日气氛");
    QString s;
    for (int i = 0; i < n; ++i)
        s += base.at((i * 7 + seed) % base.size());
    return s;
}

QByteArray feed()
{
    QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>t</title>");
    const QStringList titles{QStringLiteral("春节假期全国旅游市场平稳有序，出游人次与花费均创新高"),
                             QStringLiteral("科学家在南极冰层下发现新的微生物群落"),
                             QStringLiteral("城市更新让老街区焕发新活力")};
    for (int i = 0; i < titles.size(); ++i) {
        QString body;
        for (int k = 0; k < 3; ++k)
            body += cjk(44, i * 5 + k) + QStringLiteral("，") + cjk(8, k) + QStringLiteral("。");
        doc += QStringLiteral("<item><title>%1</title><link>https://news.example/%2</link>"
                              "<description><![CDATA[%3]]></description></item>")
                   .arg(titles[i])
                   .arg(i)
                   .arg(body);
    }
    doc += QStringLiteral("</channel></rss>");
    return doc.toUtf8();
}

// The page and everything behind it; the page goes first.
class PageShot : public QWidget {
public:
    PageShot()
    {
        Motion::setReduced(true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        server.set("/news.xml", 200, feed());
        AppConfig config = harness.config();
        config.newsFeeds = {NewsFeed(QStringLiteral("新华网"), server.url("/news.xml"))};
        AppState &app = harness.makeApp(config);
        session = ReadAloudSession::create(app, harness.players.factory());
        view = new ReadAloudView(app, session, this);
        layout->addWidget(view);
        harness.capture.load(test::SessionEnvironment::speechWav(kPassage, 9.0));
        harness.recognition.setScript(test::RecognitionScript::reading(
            {QStringLiteral("今天天气很好"), QStringLiteral("我们去公园散步"), QStringLiteral("公园里的花开了"),
             QStringLiteral("湖边有很多人在钓鱼"), QStringLiteral("孩子们在草地上放风筝")},
            0.3, 0.2));
    }
    ~PageShot() override
    {
        if (session && session->phase() == Phase::recording) {
            QCoro::Task<void> cancelling = session->cancel();
            shots::waitFor("the end of the take", [&] { return session->phase() != Phase::recording; });
        }
        delete view;
    }
    void click(const QString &name)
    {
        if (auto *b = view->findChild<QAbstractButton *>(name))
            b->click();
    }
    void record(double seconds)
    {
        session->select(
            PassageCandidate(NewsItem{QStringLiteral("周末去公园"), QStringLiteral("https://news.example/park"),
                                      std::nullopt, kPassage, QStringLiteral("示例新闻")},
                             kPassage));
        harness.capture.playTo(0);
        click(QStringLiteral("readAloudStart"));
        shots::waitFor("the take", [&] { return session->phase() == Phase::recording; });
        harness.playTo(seconds);
    }

    test::NewsTestServer server;
    test::SessionHarness harness;
    std::shared_ptr<ReadAloudSession> session;
    ReadAloudView *view = nullptr;
};

} // namespace

VOXLARK_SHOT("readaloud-chooser", QSize(900, 700))
{
    auto *shot = new PageShot;
    shot->view->chooser()->findChild<SegmentedPicker *>(QStringLiteral("readAloudSource"))->button(1)->click();
    shot->view->chooser()->findChild<NewsFeedList *>()->card(0)->click();
    shots::waitFor("the chooser", [&] { return shot->session->phase() == Phase::choosing; });
    return shot;
}

VOXLARK_SHOT("readaloud-chooser-bank", QSize(900, 560))
{
    auto *shot = new PageShot;
    BankCollection bank;
    bank.id = QStringLiteral("poems");
    bank.name = QStringLiteral("唐诗");
    bank.importedAt = QDateTime::currentDateTimeUtc();
    bank.hasFixedID = true;
    bank.items = {BankItem(QStringLiteral("a"), QStringLiteral("静夜思"),
                           QStringLiteral("床前明月光，疑是地上霜。举头望明月，低头思故乡。")),
                  BankItem(QStringLiteral("b"), QStringLiteral("春晓"),
                           QStringLiteral("春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"))};
    BankStore(shot->harness.userDirectory()).save(bank);
    shot->harness.app().prefs().setBankPickerOpenID(bank.id);
    return shot;
}

VOXLARK_SHOT("readaloud-recording", QSize(900, 640))
{
    auto *shot = new PageShot;
    shot->record(4.2);
    return shot;
}

VOXLARK_SHOT("readaloud-summary", QSize(900, 700))
{
    auto *shot = new PageShot;
    shot->record(100);
    shot->click(QStringLiteral("readAloudStop"));
    shots::waitFor("the result", [&] { return shot->session->phase() == Phase::done; });
    return shot;
}
