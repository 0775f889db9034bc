// A learner's first session with the real program in a real window: the
// first-run setup downloads a speech model from a local file server, the
// welcome screen makes the first user, the settings window gets a profile of
// a local OpenAI-compatible service (tested, and chosen for grading), a bank
// is imported, a passage is read aloud into a virtual microphone, and the
// history and the calendar show the attempt. The speech model spells the passage whatever it hears, so the
// whole recognition path is real and its text known. Every step leaves a
// screenshot in the build folder (tests/e2e-shots).
#include "E2EDesktop.h"

#include "storage/HistoryStore.h"
#include "support/ArchiveFixtures.h"
#include "support/ChatReplies.h"
#include "support/FakeChatServer.h"
#include "support/FakeModels.h"
#include "support/FileTestServer.h"
#include "support/PulseAudioServer.h"
#include "support/QtPrinters.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

const char *const kModelName = "sherpa-onnx-streaming-zipformer-small-ctc-zh-int8-2025-04-01";
const char *const kUser = "小禾";
const char *const kPassage = "今天早上我去公园散步，看见很多人在锻炼身体。";
// What the spelling model hears in every take: the passage without its
// punctuation.
const char *const kSpoken = "今天早上我去公园散步看见很多人在锻炼身体";
const char *const kProfile = "本机服务";
const char *const kKey = "sk-e2e-7Hq2xY";

// The language model: each kind of request gets an answer of its shape,
// told apart by the instructions it carries, whatever the order.
FakeChatServer::Reply answer(const FakeChatServer::Request &request)
{
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    // The settings' connection test: one user message, no instructions.
    if (messages.size() == 1
        && messages[0].toObject().value(QStringLiteral("role")).toString() == QLatin1String("user"))
        return plainReply(QStringLiteral("OK"));
    const QString system =
        messages.isEmpty() ? QString() : messages[0].toObject().value(QStringLiteral("content")).toString();
    const auto has = [&](const char *word) { return system.contains(QString::fromUtf8(word)); };
    const auto dimension = [](double score, const char *comment) {
        return QJsonObject{{QStringLiteral("score"), score}, {QStringLiteral("comment"), QString::fromUtf8(comment)}};
    };
    if (has("missed_points"))
        return plainReply(
            jsonText(QJsonObject{{QStringLiteral("coverage"), 90},
                                 {QStringLiteral("accuracy"), 85},
                                 {QStringLiteral("fluency"), 80},
                                 {QStringLiteral("expression"), 75},
                                 {QStringLiteral("missed_points"), QJsonArray{QStringLiteral("锻炼的人很多")}},
                                 {QStringLiteral("wrong_points"), QJsonArray{}},
                                 {QStringLiteral("suggestion"), QStringLiteral("把看到的情景说具体")}}));
    if (has("segments"))
        return plainReply(jsonText(
            QJsonObject{{QStringLiteral("outline"), QStringLiteral("时间 → 地点 → 见闻")},
                        {QStringLiteral("segments"),
                         QJsonArray{QJsonObject{{QStringLiteral("text"), QString::fromUtf8(kPassage)},
                                                {QStringLiteral("role"), QStringLiteral("见闻")},
                                                {QStringLiteral("note"), QStringLiteral("先说时间地点")},
                                                {QStringLiteral("keywords"),
                                                 QJsonArray{QStringLiteral("公园"), QStringLiteral("锻炼身体")}}}}}}));
    if (has("directness"))
        return plainReply(
            jsonText(QJsonObject{{QStringLiteral("logic"), dimension(80, "主线清楚")},
                                 {QStringLiteral("directness"), dimension(75, "开门见山")},
                                 {QStringLiteral("vocabulary"), dimension(70, "用词平实")},
                                 {QStringLiteral("highlights"),
                                  QJsonArray{QJsonObject{{QStringLiteral("quote"), QStringLiteral("今天早上")},
                                                         {QStringLiteral("comment"), QStringLiteral("点明时间")}}}},
                                 {QStringLiteral("focus"), QStringLiteral("再试试多说一个细节")}}));
    if (has("\"issues\""))
        return plainReply(jsonText(QJsonObject{{QStringLiteral("coverage"), 80},
                                               {QStringLiteral("structure"), 70},
                                               {QStringLiteral("expression"), 90},
                                               {QStringLiteral("highlights"), QJsonArray{QStringLiteral("条理清楚")}},
                                               {QStringLiteral("issues"), QJsonArray{QStringLiteral("细节偏少")}},
                                               {QStringLiteral("suggestion"), QStringLiteral("多举一个例子")}}));
    if (has("示例"))
        return plainReply(QStringLiteral("今天早上我去公园散步。\n公园里有很多人在锻炼身体。"));
    if (has("润色"))
        return plainReply(QString::fromUtf8(kPassage));
    return FakeChatServer::Reply::plain(500, "{\"error\":\"unexpected request\"}");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FirstSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        ASSERT_TRUE(pulse.start(&why)) << why.toStdString();
        // Qt lists no monitor sources as inputs: the null sink's monitor is
        // offered as a microphone of its own, the default one.
        const QString monitor = QString::fromUtf8(PulseAudioServer::sinkName) + QStringLiteral(".monitor");
        ASSERT_FALSE(pulse
                         .pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                 QStringLiteral("master=") + monitor, QStringLiteral("source_name=voxlark_mic")})
                         .trimmed()
                         .isEmpty());
        pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("voxlark_mic")});
        desktop.setExtraEnvironment(QStringLiteral("PULSE_SERVER"), pulse.address());
        // Hub downloads would go here too; the chosen model is a release archive.
        desktop.setExtraEnvironment(QStringLiteral("HF_ENDPOINT"), files.baseUrl());
        serveModel();
        chat.setResponder(&answer);
        writeBankFile();
    }

    // The release archive of the chosen model, where the download-proxy
    // prefix typed into the setup screen sends the request.
    void serveModel()
    {
        const QString dir = work.filePath(QStringLiteral("model"));
        makeSpellingZipformer2Ctc(dir, u(kSpoken));
        const QString name = u(kModelName);
        const QString archive = work.filePath(QStringLiteral("model.tar.bz2"));
        writeTarBz2(archive, {{name, {}, ArchiveEntry::Type::directory},
                              {name + QStringLiteral("/model.int8.onnx"), readAll(dir + QStringLiteral("/model.onnx"))},
                              {name + QStringLiteral("/tokens.txt"), readAll(dir + QStringLiteral("/tokens.txt"))}});
        files.addFile("/https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/" + name.toStdString()
                          + ".tar.bz2",
                      readAll(archive));
    }

    void writeBankFile()
    {
        // A name typed into the file dialog stays ASCII: xdotool's typing of
        // other characters is not dependable there.
        QFile f(desktop.homePath(QStringLiteral("morning.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QJsonObject bank{
            {QStringLiteral("name"), QStringLiteral("晨读")},
            {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("公园")},
                                                             {QStringLiteral("text"), u(kPassage)}}}}};
        f.write(QJsonDocument(bank).toJson());
    }

    // The passage as espeak-ng says it, at 16 kHz, to play into the microphone.
    QString speech()
    {
        const QString raw = work.filePath(QStringLiteral("speech-raw.wav"));
        const QString out = work.filePath(QStringLiteral("speech.wav"));
        if (!QFile::exists(out)) {
            EXPECT_TRUE(
                E2EDesktop::run(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("-w"), raw, u(kPassage)},
                                QProcessEnvironment::systemEnvironment()));
            EXPECT_TRUE(E2EDesktop::run(
                QStringLiteral("sox"),
                {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), out},
                QProcessEnvironment::systemEnvironment()));
        }
        return out;
    }

    // Plays the speech into the virtual microphone and waits until it ends.
    void speak()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
        EXPECT_TRUE(E2EDesktop::run(
            QStringLiteral("paplay"),
            {QStringLiteral("--device=") + QString::fromLatin1(PulseAudioServer::sinkName), speech()}, env));
    }

    // The attempts on disk, through the store the program uses.
    QList<RecordEntry> recordsOfToday()
    {
        const QString userFolder = desktop.homePath(QStringLiteral("Documents/voxlark/users/") + u(kUser));
        return HistoryStore(userFolder).records(QDateTime::currentDateTimeUtc());
    }

    // The learner's OpenAI-compatible service, set up in the settings window
    // as a learner does: a new cloud profile, its connection tested, and
    // chosen for grading in the two modules the language model grades.
    void setUpLanguageModel()
    {
        // The tabs are checkable tool buttons: check boxes to the tree.
        desktop.key(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(desktop.click(QStringLiteral("check box"), QStringLiteral("LLM 档案")));
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("新建档案")));
        // Popup menus are not in the accessibility tree: the keyboard picks
        // the menu's first entry, "云端档案".
        desktop.key(QStringLiteral("Down"));
        desktop.key(QStringLiteral("Return"));
        ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("名称"), u(kProfile)));
        ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("Base URL"), chat.baseURL()));
        const QString keyRole = desktop.find(QStringLiteral("password text"), QStringLiteral("API Key"), 20)
                                  ? QStringLiteral("password text")
                                  : QStringLiteral("text");
        // The key is stored when its field is left; the keyring cannot take
        // it here, and a notice comes up then, not while the key is typed.
        const QString key = u(kKey);
        ASSERT_TRUE(desktop.click(keyRole, QStringLiteral("API Key")));
        desktop.type(key);
        desktop.key(QStringLiteral("Tab"));
        // No keyring here: the program says the key lasts only this run.
        const char *const runOnly = "~只在本次运行中可用";
        ASSERT_TRUE(desktop.find(QStringLiteral("label"), u(runOnly))) << desktop.programOutput().toStdString();
        const QString notice = desktop.textOf(QStringLiteral("label"), u(runOnly));
        EXPECT_TRUE(notice.contains(u(kProfile))) << notice.toStdString();
        desktop.shot(QStringLiteral("key-this-run-only"));
        // It covers the form: dismissed.
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("好")));
        ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("模型"), QStringLiteral("fake-model")))
            << desktop.valueOf(QStringLiteral("text"), QStringLiteral("模型")).toStdString();
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("测试连接")));
        ASSERT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("✓ 连接成功")));
        desktop.shot(QStringLiteral("llm-profile-tested"));
        // The key reached the service whole.
        const std::vector<FakeChatServer::Request> sent = chat.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().header("authorization"), QByteArray("Bearer ") + kKey);
        EXPECT_EQ(sent.back().json().value(QStringLiteral("model")).toString(), QStringLiteral("fake-model"));

        // Each module's profile pickers (grading; polishing too for spoken
        // practice) stand on "自动（第一个档案）", which is the built-in local
        // model: each gets the new profile, its last row. The tree names a
        // combo box by what it shows.
        const QString automatic = QStringLiteral("自动（第一个档案）");
        const struct {
            const char *tab;
            int pickers;
            const char *shot;
        } tabs[] = {{"复述练习", 1, "profile-chosen-retell"}, {"口述练习", 2, "profile-chosen-diary"}};
        for (const auto &m : tabs) {
            ASSERT_TRUE(desktop.click(QStringLiteral("check box"), u(m.tab)));
            for (int picker = 0; picker < m.pickers; ++picker) {
                ASSERT_TRUE(desktop.click(QStringLiteral("combo box"), automatic)) << m.tab;
                desktop.key(QStringLiteral("End"));
                desktop.key(QStringLiteral("Return"));
            }
            desktop.shot(QLatin1String(m.shot));
        }
        desktop.key(QStringLiteral("ctrl+w"));

        // Both modules grade with the new profile: the saved settings say so.
        const QJsonObject config =
            QJsonDocument::fromJson(readAll(desktop.homePath(QStringLiteral(".local/share/Voxlark/config.json"))))
                .object();
        QString id;
        for (const QJsonValue &p : config.value(QStringLiteral("llmProfiles")).toArray())
            if (p.toObject().value(QStringLiteral("name")).toString() == u(kProfile))
                id = p.toObject().value(QStringLiteral("id")).toString();
        ASSERT_FALSE(id.isEmpty());
        const QJsonObject modules = config.value(QStringLiteral("modules")).toObject();
        for (const char *module : {"retell", "diary"})
            EXPECT_EQ(modules.value(QLatin1String(module)).toObject().value(QStringLiteral("llmProfileID")).toString(),
                      id)
                << module;
        // The key is in no file: without a keyring it lives only in the program.
        EXPECT_FALSE(readAll(desktop.homePath(QStringLiteral(".local/share/Voxlark/config.json"))).contains(kKey));
    }

    void runSetup()
    {
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("自定义…")));
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), u(kModelName)));
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("不下载本地模型")));
        ASSERT_TRUE(desktop.click(QStringLiteral("check box"), QStringLiteral("下载源（网络慢或下载失败时再改）")));
        ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("GitHub 加速前缀（可选）"),
                                     files.baseUrl() + QStringLiteral("/")));
        desktop.shot(QStringLiteral("setup-custom"));
        ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("开始下载")));
    }

    E2EDesktop desktop{QStringLiteral(VOXLARK_E2E_SHOTS)};
    QTemporaryDir work;
    PulseAudioServer pulse;
    FileTestServer files;
    FakeChatServer chat;
};

TEST_F(FirstSession, SetupPracticeHistoryAndACrash)
{
    QString why;
    ASSERT_TRUE(desktop.launch(&why)) << why.toStdString();
    ASSERT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("欢迎使用禾声")));
    desktop.shot(QStringLiteral("setup"));

    runSetup();
    // The download ends in the welcome screen that asks for a name.
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("开始"), 60))
        << desktop.programOutput().toStdString();
    EXPECT_EQ(files.count("/https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"
                          + std::string(kModelName) + ".tar.bz2"),
              1);
    EXPECT_TRUE(QFile::exists(desktop.homePath(QStringLiteral(".local/share/Voxlark/models/") + u(kModelName)
                                               + QStringLiteral("/model.int8.onnx"))));
    desktop.shot(QStringLiteral("welcome"));

    ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("你的名字"), u(kUser)));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop.find(QStringLiteral("list item"), QStringLiteral("题库管理")));
    desktop.shot(QStringLiteral("main"));
    setUpLanguageModel();
    if (HasFatalFailure())
        return;

    // The learner's own bank, imported through the file dialog.
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("题库管理")));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("导入 JSON / 题库包")));
    ASSERT_TRUE(desktop.find(QStringLiteral("dialog"), QStringLiteral("导入 JSON / 题库包")));
    ASSERT_TRUE(desktop.typeInto(QStringLiteral("text"), QStringLiteral("~文件名"),
                                 desktop.homePath(QStringLiteral("morning.json"))));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop.find(QStringLiteral("*"), QStringLiteral("~晨读")));
    desktop.shot(QStringLiteral("bank"));

    // Read aloud: the bank's passage, a take while the speech plays, its score.
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("每日朗诵")));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("晨读")));
    ASSERT_TRUE(desktop.click(QStringLiteral("*"), QStringLiteral("~今天早上我去公园散步")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("开始朗读")));
    desktop.shot(QStringLiteral("read-aloud-passage"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("开始朗读")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("读完了"), 60))
        << desktop.programOutput().toStdString();
    speak();
    desktop.shot(QStringLiteral("read-aloud-recording"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("读完了")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("继续复述"), 60));
    desktop.shot(QStringLiteral("read-aloud-score"));

    // Retell the same passage, graded by the language model.
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("继续复述")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("开始复述"), 60));
    desktop.shot(QStringLiteral("retell-ready"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("开始复述")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("说完了"), 60));
    speak();
    desktop.shot(QStringLiteral("retell-recording"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("说完了")));
    ASSERT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("遗漏的要点"), 60));
    desktop.shot(QStringLiteral("retell-graded"));

    // Spoken practice: today's diary, evaluated.
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("口述练习")));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("开始口述"), 60));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("说完了"), 60));
    speak();
    desktop.shot(QStringLiteral("diary-recording"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("说完了")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("重新评价"), 60));
    desktop.shot(QStringLiteral("diary-graded"));

    // On disk: the three attempts, readable by the store, with their files.
    QList<RecordEntry> records = recordsOfToday();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].meta.module, ModuleKind::readAloud);
    EXPECT_EQ(records[1].meta.module, ModuleKind::retell);
    EXPECT_EQ(records[2].meta.module, ModuleKind::diary);
    for (const RecordEntry &r : records) {
        SCOPED_TRACE(r.directory.toStdString());
        EXPECT_GT(QFileInfo(r.audioURL()).size(), 0);
        // What the real recognition path heard, through the spelling model.
        EXPECT_TRUE(QString::fromUtf8(readAll(r.directory + QStringLiteral("/transcript.txt"))).contains(u(kSpoken)));
        // Scored locally (read aloud) or by the fake language model.
        EXPECT_TRUE(r.meta.totalScore.has_value());
    }
    EXPECT_EQ(records[1].meta.parentID, records[0].meta.id);

    // History and the calendar show them.
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("历史记录")));
    ASSERT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("共 3 条")));
    const QStringList rows = desktop.names(QStringLiteral("list item"));
    EXPECT_EQ(rows.count(QStringLiteral("公园")), 2) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows.filter(QStringLiteral("日记")).size(), 1) << rows.join(QLatin1Char('|')).toStdString();
    desktop.shot(QStringLiteral("history"));
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("练习日历")));
    // Today's cell names the day and what was practised on it.
    const QDate today = QDate::currentDate();
    const QString day = QStringLiteral("%1月%2日，").arg(today.month()).arg(today.day());
    ASSERT_TRUE(desktop.find(QStringLiteral("*"), QStringLiteral("~") + day + QStringLiteral("每日朗诵")));
    const QString summary = desktop.textOf(QStringLiteral("*"), QStringLiteral("~") + day + QStringLiteral("每日朗诵"));
    for (const char *module : {"每日朗诵", "复述练习", "口述练习"})
        EXPECT_TRUE(summary.contains(u(module))) << summary.toStdString();
    desktop.shot(QStringLiteral("calendar"));

    // A crash in the middle of a take.
    // The page still shows the first take's score; the learner reads again.
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("每日朗诵")));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("再读一次")));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("开始朗读")));
    ASSERT_TRUE(desktop.find(QStringLiteral("push button"), QStringLiteral("读完了"), 60));
    speak();
    desktop.shot(QStringLiteral("before-crash"));
    desktop.killHard();

    // The next start comes up normally with the earlier attempts intact.
    ASSERT_TRUE(desktop.launch(&why)) << why.toStdString();
    ASSERT_TRUE(desktop.find(QStringLiteral("list item"), QStringLiteral("历史记录")))
        << desktop.programOutput().toStdString();
    EXPECT_FALSE(desktop.shows(QStringLiteral("push button"), QStringLiteral("自定义…")));
    // The cut take holds no whole recording: it is kept where it is, and the
    // start names its folder once.
    ASSERT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("找到未存进历史记录的录音")))
        << desktop.programOutput().toStdString();
    EXPECT_TRUE(desktop.shows(QStringLiteral("label"), QStringLiteral("~没能完整存进历史记录")));
    desktop.shot(QStringLiteral("notice-after-crash"));
    ASSERT_TRUE(desktop.click(QStringLiteral("push button"), QStringLiteral("好")));
    // The cut take's folder is there, marked unfinished, and listed nowhere.
    const QDir dayFolder(QFileInfo(records[0].directory).path());
    const QStringList folders = dayFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(folders.size(), 4) << folders.join(QLatin1Char(' ')).toStdString();
    const QList<RecordEntry> before = records;
    records = recordsOfToday();
    EXPECT_EQ(records, before);
    for (const RecordEntry &r : records)
        EXPECT_GT(QFileInfo(r.audioURL()).size(), 0) << r.directory.toStdString();
    ASSERT_TRUE(desktop.click(QStringLiteral("list item"), QStringLiteral("历史记录")));
    EXPECT_TRUE(desktop.find(QStringLiteral("label"), QStringLiteral("共 3 条")));
    desktop.shot(QStringLiteral("history-after-crash"));

    EXPECT_TRUE(desktop.quit()) << desktop.programOutput().toStdString();
}

} // namespace
