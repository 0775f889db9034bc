// The bank pages: the library tree (expanded, selecting, empty), an open
// bank, the picker's library and texts with statistics, and the online grid
// at two widths.
#include "BankWorld.h"
#include "Shots.h"

#include "banks/BankView.h"
#include "banks/OnlineBankDownloader.h"
#include "banks/OnlineBankView.h"
#include "content/BankStore.h"
#include "pickers/BankPicker.h"
#include "pickers/LibraryCardList.h"
#include "state/AppState.h"
#include "state/HistoryCache.h"
#include "state/UiPrefs.h"
#include "storage/APIKeyStore.h"
#include "storage/HistoryStore.h"
#include "support/HeldPool.h"
#include "update/Updater.h"
#include "widgets/Motion.h"
#include "widgets/WindowPresenter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace lark;

namespace {

// The bank shots ask nothing; dialogs would open on no window.
Presenter &bankShotPresenter()
{
    static WindowPresenter presenter(nullptr);
    return presenter;
}

using World = shots::BankWorld;

World &world()
{
    return shots::bankWorld();
}

const QStringList kTexts = {
    QStringLiteral("床前明月光，疑是地上霜。举头望明月，低头思故乡。"),
    QStringLiteral("春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"),
    QStringLiteral("白日依山尽，黄河入海流。欲穷千里目，更上一层楼。"),
    QStringLiteral("今天的天气特别好，我们一起去公园散步，看看湖边新开的花。"),
};

BankCollection bank(const QString &id, const QString &name, int count, int day, std::optional<QString> description = {})
{
    BankCollection b;
    b.id = id;
    b.name = name;
    b.importedAt = QDateTime(QDate(2026, 11, day), QTime(9, 0), Qt::UTC);
    b.hasFixedID = true;
    b.description = std::move(description);
    for (int i = 0; i < count; ++i) {
        std::optional<QString> audio;
        if (i % 2 == 1)
            audio = QStringLiteral("https://example.org/%1-%2.mp3").arg(id).arg(i);
        b.items.append(BankItem(QStringLiteral("%1-%2").arg(id).arg(i),
                                QStringLiteral("%1 · 第 %2 篇").arg(name).arg(i + 1), kTexts.at(i % kTexts.size()),
                                std::nullopt, audio));
    }
    return b;
}

PackageNode leaf(const QString &id, const QString &collection, std::optional<QString> name = {})
{
    PackageNode n;
    n.id = id;
    n.collectionID = collection;
    n.name = std::move(name);
    return n;
}

void fillLibrary(World &w)
{
    const BankStore store = w.store();
    store.save(bank("poems", "唐诗三百首精选", 12, 3, QStringLiteral("按朝代排列的名篇，适合晨读。")));
    store.save(bank("prose", "现代散文", 8, 5));
    store.save(bank("news", "每日新闻", 30, 8, QStringLiteral("每天更新的新闻短文")));
    store.save(bank("tongue", "绕口令", 5, 9));
    store.save(bank("speech", "演讲稿 10 篇", 10, 10));
    store.save(bank("speech2", "演讲稿 2 篇", 2, 11));
    BankPackage p1;
    p1.id = QStringLiteral("p1");
    p1.name = QStringLiteral("普通话水平测试");
    p1.importedAt = QDateTime(QDate(2026, 11, 12), QTime(9, 0), Qt::UTC);
    p1.description = QStringLiteral("测试用朗读材料，按单元分组");
    PackageNode unit;
    unit.id = QStringLiteral("u1");
    unit.name = QStringLiteral("第一单元");
    unit.children = QList<PackageNode>{leaf("a", "poems", QStringLiteral("古诗朗读")), leaf("b", "prose")};
    p1.nodes = {unit, leaf("c", "tongue")};
    store.savePackage(p1);
    BankPackage p2;
    p2.id = QStringLiteral("p2");
    p2.name = QStringLiteral("散文进阶");
    p2.importedAt = QDateTime(QDate(2026, 11, 13), QTime(9, 0), Qt::UTC);
    p2.nodes = {leaf("d", "prose")};
    store.savePackage(p2);
}

// Keeps every worker of the pool busy until the shot is done with the page,
// so that a read handed to the pool cannot finish before the page is drawn.
void holdPoolWhile(QObject *page)
{
    auto held = std::make_shared<test::HeldPool>();
    QObject::connect(page, &QObject::destroyed, [held] { held->release(); });
}

// A bank too large to read on the window's thread, beside the library.
void addLargeBank(World &w)
{
    BankStore(w.app->userURL())
        .save(bank(QStringLiteral("large"), QStringLiteral("常用字词大全"), int(BankStore::kLargeBankTexts), 3));
}

// Opens or closes rows of the library as they stand once their chevrons
// have turned: the shot is taken at once, and mid-turn would draw them
// askew (and differently from one run to the next).
void toggleStill(LibraryCardList *list, std::initializer_list<const char *> ids)
{
    const bool reduced = Motion::reduced();
    Motion::setReduced(true);
    for (const char *id : ids)
        list->toggleExpanded(QString::fromLatin1(id));
    Motion::setReduced(reduced);
}

} // namespace

VOXLARK_SHOT("bank-library", QSize(900, 700))
{
    World &w = world();
    fillLibrary(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    toggleStill(view->libraryList(), {"pkg:p1", "u1"});
    return view;
}

VOXLARK_SHOT("bank-library-selecting", QSize(900, 700))
{
    World &w = world();
    fillLibrary(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    view->setSelecting(true);
    toggleStill(view->libraryList(), {"pkg:p2"});
    view->setSelectedIDs({QStringLiteral("pkg:p1"), QStringLiteral("prose"), QStringLiteral("news")});
    return view;
}

VOXLARK_SHOT("bank-empty", QSize(900, 700))
{
    return new BankView(*world().app, bankShotPresenter());
}

VOXLARK_SHOT("bank-open", QSize(1000, 700))
{
    World &w = world();
    fillLibrary(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    view->open(*view->library().collection(QStringLiteral("poems")));
    const BankCollection poems = *view->opened();
    view->setSelectedItemIDs({poems.items[1].id});
    return view;
}

// A bank too large to decode at once, clicked: the library stays and says
// what is being opened until a worker has read it.
VOXLARK_SHOT("bank-opening", QSize(900, 700))
{
    World &w = world();
    fillLibrary(w);
    addLargeBank(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    holdPoolWhile(view);
    view->open(*view->library().collection(QStringLiteral("large")));
    return view;
}

// One text shown after another: only the second's title, buttons and text.
VOXLARK_SHOT("bank-open-second-text", QSize(1000, 700))
{
    World &w = world();
    fillLibrary(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    view->open(*view->library().collection(QStringLiteral("poems")));
    const BankCollection poems = *view->opened();
    view->setSelectedItemIDs({poems.items[0].id});
    view->setSelectedItemIDs({poems.items[2].id});
    return view;
}

VOXLARK_SHOT("bank-open-multi", QSize(1000, 600))
{
    World &w = world();
    fillLibrary(w);
    auto *view = new BankView(*w.app, bankShotPresenter());
    view->open(*view->library().collection(QStringLiteral("news")));
    const BankCollection poems = *view->opened();
    view->setSelectedItemIDs({poems.items[1].id, poems.items[2].id, poems.items[4].id});
    return view;
}

VOXLARK_SHOT("bank-picker-library", QSize(640, 600))
{
    World &w = world();
    fillLibrary(w);
    auto *picker = new BankPicker(*w.app, ModuleKind::readAloud, false);
    toggleStill(picker->libraryList(), {"pkg:p1"});
    return picker;
}

// The read-aloud chooser's picker reopening a bank too large to read at once.
VOXLARK_SHOT("bank-picker-opening", QSize(640, 600))
{
    World &w = world();
    fillLibrary(w);
    addLargeBank(w);
    w.app->prefs().setBankPickerOpenID(QStringLiteral("large"));
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    holdPoolWhile(page);
    layout->addWidget(new BankPicker(*w.app, ModuleKind::readAloud, false));
    return page;
}

VOXLARK_SHOT("bank-picker-texts", QSize(640, 600))
{
    World &w = world();
    fillLibrary(w);
    const BankCollection poems = bank("poems", "唐诗三百首精选", 12, 3);
    const HistoryStore history(w.app->userURL(), QTimeZone::utc());
    const double scores[] = {92, 84.5, 61};
    for (int i = 0; i < 3; ++i) {
        RecordEntry entry =
            history.create(ModuleKind::readAloud, QDateTime(QDate(2026, 12, 1 + i), QTime(8, 0), Qt::UTC));
        entry.meta.source = NewsSource(poems.items[i].title, poems.articleLink(poems.items[i]), poems.items[i].text);
        entry.meta.totalScore = scores[i];
        history.save(entry.meta, entry.directory);
    }
    w.app->prefs().setBankPickerOpenID(QStringLiteral("poems"));
    // The statistics come from the shared history read: drawn once it is in.
    HistoryCache &index = HistoryCache::of(*w.app);
    if (!index.request()) {
        QEventLoop read;
        QObject::connect(&index, &HistoryCache::loaded, &read, &QEventLoop::quit);
        read.exec();
    }
    return new BankPicker(*w.app, ModuleKind::readAloud, false);
}

VOXLARK_SHOT("bank-picker-empty", QSize(640, 400))
{
    return new BankPicker(*world().app, std::nullopt, false);
}

namespace {

QWidget *onlineGrid()
{
    World &w = world();
    w.store().save(bank("dl", "古诗词", 3, 1));
    BankIndex index;
    const QStringList names = {
        QStringLiteral("古诗词"),     QStringLiteral("新闻播报"),        QStringLiteral("普通话测试.package"),
        QStringLiteral("绕口令大全"), QStringLiteral("儿童故事"),        QStringLiteral("成语故事一百篇"),
        QStringLiteral("演讲稿"),     QStringLiteral("散文精选.package")};
    for (int i = 0; i < names.size(); ++i)
        index.entries.append(
            IndexEntry{names[i] + QStringLiteral(".json"), QUrl(QStringLiteral("http://127.0.0.1:9/%1.json").arg(i)),
                       i % 3 == 1 ? std::optional<QString>(QStringLiteral("适合每天练习的短文，共 30 篇，附示范音频"))
                                  : std::nullopt});
    auto *view = new OnlineBankView(*w.app);
    view->showIndex(index);
    view->setPicked({names[1] + ".json", names[2] + ".json", names[5] + ".json"});
    return view;
}

} // namespace

VOXLARK_SHOT("online-bank-wide", QSize(1100, 620))
{
    return onlineGrid();
}

VOXLARK_SHOT("online-bank-narrow", QSize(560, 620))
{
    return onlineGrid();
}

VOXLARK_SHOT("online-bank-failed", QSize(700, 400))
{
    World &w = world();
    w.app->updateConfig([](AppConfig &c) { c.bankIndexURL = QStringLiteral("ftp://example.org/index.json"); });
    return new OnlineBankView(*w.app);
}
