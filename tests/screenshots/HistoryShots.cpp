// Shots of the history screens on a generated history: the list, the
// detail of an attempt of each module, and attempts side by side.
#include "Shots.h"

#include "config/CharScore.h"
#include "evaluation/DiaryEvaluation.h"
#include "evaluation/RetellEvaluation.h"
#include "history/DashboardView.h"
#include "history/HistoryView.h"
#include "records/ArticleHistorySheet.h"
#include "records/RecordComparison.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "support/EventWait.h"
#include "support/FakeAPIKeyStore.h"
#include "update/Updater.h"
#include "widgets/WindowPresenter.h"

#include <QTemporaryDir>

using namespace lark;

namespace {

// The history shots ask nothing; dialogs would open on no window.
Presenter &historyShotPresenter()
{
    // Static, so it outlives the views that are handed a reference to it.
    static WindowPresenter presenter(nullptr);
    return presenter;
}

// Every record with a source carries this text. The read-aloud scores run over its characters and
// the retell remarks refer to its scenes, so edit them together.
const QString passage =
    QStringLiteral("春天来了，公园里的花都开了。很多人带着孩子出来散步，空气里有泥土和青草的味道。湖边的柳树发了新芽，"
                   "几只小鸟在枝头唱歌。老人们坐在长椅上聊天，年轻人在草地上放风筝。");

// One application state over a temporary folder, with a few weeks of
// practice of every module, made on first use and kept for the program.
struct ShotHistory {
    // Declared before the app so that it is destroyed after it: the folder is removed only when
    // nothing in the app can still write there.
    QTemporaryDir dir;
    std::unique_ptr<AppState> app;
    QStringList ids; // read aloud, retell, diary, then the three attempts on one passage

    // All services are filled in before the state is built from them, and generate() comes last
    // because it needs the app's user folder.
    ShotHistory()
    {
        AppServices s;
        s.configDirectory = dir.filePath(QStringLiteral("config"));
        s.defaultStorageDirectory = dir.filePath(QStringLiteral("data"));
        s.keyStore = std::make_shared<test::FakeAPIKeyStore>();
        s.settingsPath = dir.filePath(QStringLiteral("prefs.ini"));
        s.legacyFolders = LegacyMigration::Folders{
            dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("d"))};
        s.makeUpdater = [] {
            Updater::Environment env;
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        // A fixed time keeps anything that depends on today the same in every run.
        s.clock = [] { return QDateTime::fromString(QStringLiteral("2025-03-14T12:00:00Z"), Qt::ISODate); };
        app = std::make_unique<AppState>(s);
        generate();
    }

    void generate()
    {
        const HistoryStore store(app->userURL());
        const QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-01T01:00:00Z"), Qt::ISODate);
        const QStringList titles{QStringLiteral("春天的公园"), QStringLiteral("城市里的自行车道越修越长"),
                                 QStringLiteral("一场关于睡眠的研究"), QStringLiteral("早餐店的老板")};
        // Records are 12 h 20 min apart (37 * 3600 / 3 = 44400 s), from 1 March 01:00 to 12 March
        // 20:40 UTC, and the modules take turns, eight records each.
        for (int i = 0; i < 24; ++i) {
            const ModuleKind m = moduleKind::allCases()[i % 3];
            RecordEntry e = store.create(m, start.addSecs(i * 37 * 3600 / 3));
            e.meta.durationSeconds = 40 + i * 3.7;
            // Records 4, 9, 14 and 19 stay without a score, to show that case too. The others
            // spread out: i = 6 gives 52 + 42 + 0.6 = 94.6, i = 21 gives 52 + 12 + 0.6 = 64.6.
            if (i % 5 != 4)
                e.meta.totalScore = 52 + (i * 7) % 45 + 0.6;
            // A diary has no article behind it. The rest share four titles and addresses, picked
            // by i % 4.
            if (m != ModuleKind::diary)
                e.meta.source =
                    NewsSource(titles[i % 4], QStringLiteral("https://news.example.cn/%1").arg(i % 4), passage);
            if (m == ModuleKind::retell)
                e.meta.retellMode = RetellMode::normal;
            if (m == ModuleKind::diary)
                e.meta.speakMode = SpeakMode::diary;
            // Derived from the total, so an unscored record has none. The highest total, 94.6,
            // gives 97.6 and 88.6, still within 100.
            if (e.meta.totalScore)
                e.meta.subScores = {{QStringLiteral("准确度"), *e.meta.totalScore + 3},
                                    {QStringLiteral("流利度"), *e.meta.totalScore - 6}};
            e.meta.asrModel = QStringLiteral("paraformer-zh");
            store.save(e.meta, e.directory);
            files(store, e, i);
            // The last round, i = 21 to 23, has one record of each module, all scored. Their order
            // in ids follows allCases(), and the detail shots rely on it.
            if (i >= 21)
                ids << e.meta.id;
        }
        // Three attempts on one passage, for the comparison.
        for (int k = 0; k < 3; ++k) {
            // Totals rise 71.4, 77.7, 84.0 while completeness slips 90, 89, 88, so the comparison
            // shows change both ways. The shared address and passage tie the three to one article.
            RecordEntry e = store.create(ModuleKind::readAloud, start.addDays(14 + k));
            e.meta.totalScore = 71.4 + k * 6.3;
            e.meta.subScores = {{QStringLiteral("准确度"), 70.0 + k * 8}, {QStringLiteral("完整度"), 90.0 - k}};
            e.meta.durationSeconds = 52 - k * 4;
            e.meta.source = NewsSource(titles[0], QStringLiteral("https://news.example.cn/cmp"), passage);
            store.save(e.meta, e.directory);
            files(store, e, k * 5 + 1);
            ids << e.meta.id;
        }
    }

    // Writes the files that go with a saved record, by module. The seed only affects the
    // read-aloud scores; the other modules get the same texts each time.
    static void files(const HistoryStore &store, const RecordEntry &e, int seed)
    {
        switch (e.meta.module) {
        case ModuleKind::readAloud: {
            QList<CharScore> chars;
            int k = seed;
            for (const QChar c : passage) {
                const bool punct = c.isPunct();
                // A small repeatable sequence from 0 to 100, so pictures do not change between
                // runs. Seed 1 gives 48, then 70: scores 68.8 and 82. Values under 6 count as
                // missed. Avoid seed 53, which maps to itself and would score every character
                // alike.
                k = (k * 37 + 11) % 101;
                const CharStatus status = punct ? CharStatus::skipped : (k < 6 ? CharStatus::missed : CharStatus::ok);
                // Punctuation is skipped with a score of 0, but still moves the sequence on.
                chars.append(CharScore(QString(c), punct ? 0 : 40 + k * 0.6, status));
            }
            store.save(CharScore::listToJson(chars), QStringLiteral("scores.json"), e);
            store.saveText(QStringLiteral("春天来了公园里的花都开了很多人带着孩子出来散步"),
                           QStringLiteral("transcript.txt"), e);
            break;
        }
        case ModuleKind::retell: {
            RetellEvaluation ev;
            ev.missedPoints = {QStringLiteral("没有提到湖边的柳树"), QStringLiteral("漏掉了放风筝的年轻人")};
            ev.wrongPoints = {QStringLiteral("老人们是在聊天，不是在下棋")};
            ev.suggestion = QStringLiteral("先按地点说清顺序，再补充每个地方的人在做什么。");
            // Retell and diary both use this file name with different contents, so a reader must
            // know the module first.
            store.save(ev.toJson(), QStringLiteral("llm.json"), e);
            store.saveText(
                QStringLiteral("嗯，春天来了，那个公园里花都开了，然后很多人带着孩子去散步，就是说空气很好。"),
                QStringLiteral("transcript.txt"), e);
            break;
        }
        case ModuleKind::diary: {
            DiaryEvaluation ev;
            ev.highlights = {QStringLiteral("开头点明了时间和地点")};
            ev.issues = {QStringLiteral("“然后”用得太多")};
            ev.suggestion = QStringLiteral("每件事之间换一个连接词。");
            store.save(ev.toJson(), QStringLiteral("llm.json"), e);
            // Only a diary has notes and a polished version beside its transcript.
            store.saveText(QStringLiteral("- 早上去跑步\n- 中午和同事吃饭\n- 晚上看书"), QStringLiteral("work.txt"), e);
            store.saveText(QStringLiteral("今天早上我去跑步了，然后中午和同事一起吃饭，嗯，晚上在家看了一会儿书。"),
                           QStringLiteral("transcript.txt"), e);
            store.saveText(QStringLiteral("今天一早我去跑了步；中午和同事一起吃了饭；晚上在家安静地读了一会儿书。"),
                           QStringLiteral("polished.txt"), e);
            break;
        }
        }
    }
};

// One history serves all the shots here, so a shot should only read it; a change would show in
// those taken later.
ShotHistory &history()
{
    static ShotHistory h;
    return h;
}

// An empty id leaves the list with nothing chosen by the shot.
QWidget *historyPage(const QString &id)
{
    auto *view = new HistoryView(*history().app, historyShotPresenter());
    view->resize(1200, 780);
    view->show();
    // The first scan must be in before select(), so that the record is there to be chosen.
    shots::waitFor("the history read", [view] { return view->scansApplied() >= 1; });
    if (!id.isEmpty())
        view->select(id);
    return view;
}

} // namespace

VOXLARK_SHOT("history-list", QSize(1200, 780))
{
    return historyPage(QString());
}

VOXLARK_SHOT("history-detail-readaloud", QSize(1200, 780))
{
    // value() gives an empty string for a missing index, which would show the plain list instead
    // of stopping the program.
    return historyPage(history().ids.value(0));
}

VOXLARK_SHOT("history-detail-retell", QSize(1200, 780))
{
    return historyPage(history().ids.value(1));
}

VOXLARK_SHOT("history-detail-diary", QSize(1200, 780))
{
    return historyPage(history().ids.value(2));
}

VOXLARK_SHOT("history-comparison", QSize(1000, 700))
{
    const HistoryStore store(history().app->userURL());
    QList<RecordEntry> chosen;
    // Keeps the three attempts, which are the ids from index 3 on. Prepending reverses the order
    // in which the scan returns them.
    for (const RecordEntry &e :
         HistoryList::scan(history().app->userURL(), QTimeZone::systemTimeZone(), history().app->now()))
        if (history().ids.mid(3).contains(e.meta.id))
            chosen.prepend(e);
    auto *comparison = new RecordComparison(history().app->userURL());
    comparison->resize(1000, 700);
    comparison->setChosen(chosen);
    return comparison;
}

VOXLARK_SHOT("calendar-month", QSize(1000, 1050))
{
    auto *view = new DashboardView(*history().app);
    view->resize(1000, 1050);
    view->show();
    // Waits for a load that has been applied and is still current before choosing a day.
    shots::waitFor("the month read", [view] { return view->isCurrent() && view->loadsApplied() >= 1; });
    // A day with practice on it: in UTC, records 22 and 23 fall on 12 March, at 08:20 and 20:40.
    view->selectDay(QDate(2025, 3, 12));
    return view;
}

VOXLARK_SHOT("article-history-trend", QSize(1000, 720))
{
    // Rebuilds the key of the three attempts from their address and passage. The title is left
    // empty although the records have one, so this finds them only as long as the key does not
    // depend on the title.
    const QString key = NewsSource(QString(), QStringLiteral("https://news.example.cn/cmp"), passage).articleKey();
    auto *sheet = new ArticleHistorySheet(*history().app, ModuleKind::readAloud, key);
    sheet->resize(1000, 720);
    return sheet;
}

VOXLARK_SHOT("article-history-compare", QSize(1000, 720))
{
    const QString key = NewsSource(QString(), QStringLiteral("https://news.example.cn/cmp"), passage).articleKey();
    auto *sheet = new ArticleHistorySheet(*history().app, ModuleKind::readAloud, key);
    sheet->resize(1000, 720);
    // The same sheet as the trend shot, which keeps the tab it opens on.
    sheet->setTab(ArticleHistorySheet::Tab::compare);
    return sheet;
}
