/*
 * Checks the settings page of the three practice modules: model and profile pickers, steppers,
 * scoring choice and prompt editors. The tests start from startBare(), with no speech model and
 * two profiles, then change the installed files or the configuration while a page is open and
 * compare what the page shows with what is stored. The two may differ, because a stored choice
 * that cannot be used now is displayed as a fallback but must not be rewritten. The configChanges
 * counter is set to 0 before steps that must store nothing.
 */
#include "SettingsFixture.h"

#include "audio/ASRModelKind.h"
#include "config/DefaultPrompts.h"
#include "settings/LabelStepper.h"
#include "settings/ModuleSettings.h"
#include "settings/PromptBlock.h"
#include "settings/SettingsForm.h"
#include "storage/ConfigStore.h"
#include "support/ui/WidgetTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace lark::test {
using lark::test::commitInputText;

namespace {

// File layouts the model scan recognises; the files may be empty.
const QStringList transducerFiles{"encoder.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt"};
const QStringList fireRedFiles{"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt", "silero_vad.onnx"};
// The scan is expected to report this layout as FireRedASR2 CTC, which is an offline kind and also
// the one that CTC scoring uses.
const QStringList ctcFiles{"model.int8.onnx", "tokens.txt", "silero_vad.onnx"};
// vocab.json sits in a subfolder, which is why install() creates the parent directory of each file
// and not just the model's folder.
const QStringList qwenFiles{"conv_frontend.onnx", "encoder.onnx", "decoder.onnx", "tokenizer/vocab.json"};

// Row 0 of the speech model pickers. It stands for an empty stored choice and also appears when
// the stored model cannot be used.
const QString automaticModel = QStringLiteral("自动（第一个可用）");
const QString automaticProfile = QStringLiteral("自动（第一个档案）");

class ModuleSettingsTest : public SettingsTest {
protected:
    // The state with no speech model installed and two profiles.
    AppState &startBare()
    {
        AppState &state = start();
        // The started state comes with a streaming model. Its folder is deleted and the models are
        // scanned again, so the tests begin with none.
        QDir(fx.modelsDirectory() + QLatin1Char('/') + SessionEnvironment::streamingModelName).removeRecursively();
        state.rescanModels();
        state.updateConfig([](AppConfig &c) {
            c.llmProfiles = {LLMProfile("p1", "本地", "http://127.0.0.1:1/v1", "", "qwen"),
                             LLMProfile("p2", "云端", "https://api.example.com/v1", "", "deepseek-chat")};
        });
        // Setting up the profiles may count as a change itself, so the counter restarts
        // afterwards.
        configChanges = 0;
        return state;
    }

    // Creates empty files under the model's name and does not rescan, so a test can add several
    // models and let the page learn of them in one step.
    void install(const QString &name, const QStringList &files)
    {
        for (const QString &file : files) {
            const QString path = fx.modelsDirectory() + QLatin1Char('/') + name + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
        }
    }
    // Deletes the model's folder only; the state still lists the model until the next
    // rescanModels().
    void uninstall(const QString &name)
    {
        ASSERT_TRUE(QDir(fx.modelsDirectory() + QLatin1Char('/') + name).removeRecursively());
    }

    // Copies the module's entry, lets the caller change it and puts it back within one
    // updateConfig() call. It is a real configuration change, so tests that count changes reset
    // the counter after it.
    void editModule(ModuleKind module, const std::function<void(ModuleConfig &)> &change)
    {
        app().updateConfig([&](AppConfig &c) {
            ModuleConfig entry = c[module];
            change(entry);
            c.setModule(module, entry);
        });
    }
    // Returns a copy of the present entry, so the tests call it again after each step and do not
    // keep an old one.
    ModuleConfig entry(ModuleKind module) { return app().config()[module]; }
};

QStringList rowsOf(const QComboBox *picker)
{
    QStringList rows;
    for (int i = 0; i < picker->count(); ++i)
        rows.append(picker->itemText(i));
    return rows;
}

// Follows the order of the widgets in the object tree, not their measured positions on screen.
QStringList sectionsOf(const QWidget &page)
{
    QStringList titles;
    for (const QLabel *label : page.findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        titles.append(label->text());
    return titles;
}

// Needs a label whose whole text matches. isVisibleTo() looks at hidden flags up to the page, so
// this also works on a page that was not shown.
bool showsText(const QWidget &page, const QString &text)
{
    for (const QLabel *label : page.findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(&page))
            return true;
    return false;
}

// The user picks row `index` with the keyboard (each move is `activated`,
// as from a user). What the picker shows afterwards is the page's business.
void choose(QComboBox *picker, int index)
{
    picker->setFocus();
    // Home goes to row 0 and each Down moves one row further, so choosing row 2 also passes rows 0
    // and 1. The page may store those on the way; the tests check the final value. A key that does
    // not move the row activates nothing.
    QTest::keyClick(picker, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(picker, Qt::Key_Down);
}

TEST_F(ModuleSettingsTest, EachModuleShowsItsSectionsInOrder)
{
    AppState &state = startBare();
    const struct {
        ModuleKind module;
        QStringList sections;
    } cases[] = {
        {ModuleKind::readAloud, {"语音识别", "打分方式"}},
        {ModuleKind::retell, {"语音识别", "LLM 打分"}},
        {ModuleKind::diary, {"语音识别", "全文润色", "LLM 打分"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(moduleKind::rawValue(c.module).toStdString());
        ModuleSettings page(state, c.module);
        EXPECT_EQ(sectionsOf(page), c.sections);
        // A picker that does not belong to the module is not created at all, so its accessor
        // returns null.
        EXPECT_EQ(page.scoringPicker() != nullptr, c.module == ModuleKind::readAloud);
        EXPECT_EQ(page.polishProfilePicker() != nullptr, c.module == ModuleKind::diary);
        EXPECT_EQ(page.gradingProfilePicker() != nullptr, c.module != ModuleKind::readAloud);
        EXPECT_EQ(rowsOf(page.decodingPicker()),
                  QStringList({"greedy_search", "modified_beam_search（仅 Transducer）"}));
        EXPECT_TRUE(showsText(page, "没有合适的模型？到 设置 → 模型 下载或管理。"));
    }
}

TEST_F(ModuleSettingsTest, ReadAloudListsStreamingModelsOnlyAndWarnsWhenNoneFits)
{
    AppState &state = startBare();
    ModuleSettings readAloud(state, ModuleKind::readAloud);
    ModuleSettings retell(state, ModuleKind::retell);
    ModuleSettings diary(state, ModuleKind::diary);
    readAloud.show();
    const QString note =
        "朗诵要在朗读时实时给原稿着色，只能选流式模型；离线模型（FireRedASR2、Qwen3-ASR）说完一句才出字，"
        "可用于复述和日记。";
    const QString warning = "已安装的模型都不适用于朗诵，请下载一个流式模型。";

    // Nothing installed: the automatic rows alone, the note without the warning.
    for (const ModuleSettings *page : {&readAloud, &retell, &diary})
        EXPECT_EQ(rowsOf(page->asrPicker()), QStringList{automaticModel});
    EXPECT_TRUE(showsText(readAloud, note));
    // Nothing is installed yet, so the warning stays hidden although no model fits. It is meant
    // for installed models that are all unsuitable.
    EXPECT_FALSE(readAloud.streamingWarning()->isVisibleTo(&readAloud));
    EXPECT_EQ(readAloud.streamingWarning()->text(), warning);

    // Offline models only, installed while the pages are open.
    install("b-fire-red-asr2", fireRedFiles);
    install("c-fire-red-ctc", ctcFiles);
    install("a-qwen3-asr", qwenFiles);
    state.rescanModels();
    // The offline models do not appear for read aloud, and now the warning does, because something
    // is installed and none of it fits.
    EXPECT_EQ(rowsOf(readAloud.asrPicker()), QStringList{automaticModel});
    EXPECT_TRUE(readAloud.streamingWarning()->isVisibleTo(&readAloud));
    const QStringList offline{automaticModel, "a-qwen3-asr（Qwen3-ASR（离线+VAD））",
                              "b-fire-red-asr2（FireRedASR2（离线+VAD））",
                              "c-fire-red-ctc（FireRedASR2 CTC（离线+VAD））"};
    EXPECT_EQ(rowsOf(retell.asrPicker()), offline);
    EXPECT_EQ(rowsOf(diary.asrPicker()), offline);

    // A streaming model arrives: read aloud lists it and the warning goes.
    install("d-zipformer", transducerFiles);
    state.rescanModels();
    EXPECT_EQ(rowsOf(readAloud.asrPicker()), QStringList({automaticModel, "d-zipformer（Zipformer Transducer）"}));
    EXPECT_FALSE(readAloud.streamingWarning()->isVisibleTo(&readAloud));
    // The automatic row, three offline models and one streaming model make 5.
    EXPECT_EQ(retell.asrPicker()->count(), 5);
    EXPECT_EQ(configChanges, 0) << "showing models stores nothing";
}

TEST_F(ModuleSettingsTest, ModelPickerShowsOnlyAnInstalledSuitableChoiceAndNeverRewritesIt)
{
    AppState &state = startBare();
    install("fire-red-asr2", fireRedFiles);
    install("zipformer", transducerFiles);
    state.rescanModels();
    const struct {
        ModuleKind module;
        QString stored;
        // Row expected in the picker. Retell and diary list automatic, fire-red-asr2, zipformer,
        // so zipformer is row 2 there; read aloud leaves out the offline model, so it is row 1.
        int shown;
    } cases[] = {
        {ModuleKind::retell, "gone", 0},             // no longer installed
        {ModuleKind::readAloud, "fire-red-asr2", 0}, // offline, not for read aloud
        {ModuleKind::retell, "fire-red-asr2", 1},    // offline is fine for retell
        {ModuleKind::readAloud, "zipformer", 1},
        {ModuleKind::diary, "zipformer", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        editModule(c.module, [&](ModuleConfig &m) { m.asrModel = c.stored; });
        const AppConfig before = state.config();
        configChanges = 0;
        ModuleSettings page(state, c.module);
        EXPECT_EQ(page.asrPicker()->currentIndex(), c.shown);
        state.rescanModels();
        // With no models left the picker falls back to the automatic row. After the next scan the
        // stored choice must show again, which works only if the fallback was not written.
        state.setAvailableModels({});
        EXPECT_EQ(page.asrPicker()->currentIndex(), 0);
        state.rescanModels();
        EXPECT_EQ(page.asrPicker()->currentIndex(), c.shown);
        EXPECT_EQ(state.config(), before);
        EXPECT_EQ(configChanges, 0);
    }

    // Only the user's choice writes: a model's name, or none for the automatic row.
    ModuleSettings page(state, ModuleKind::diary);
    page.show();
    // The loop left zipformer stored for the diary, so this starts on row 2, goes Home and then
    // one row down.
    choose(page.asrPicker(), 1);
    EXPECT_EQ(entry(ModuleKind::diary).asrModel, "fire-red-asr2");
    choose(page.asrPicker(), 0);
    EXPECT_EQ(entry(ModuleKind::diary).asrModel, std::nullopt);
}

TEST_F(ModuleSettingsTest, DecodingPickerStoresTheMethodAndShowsAnUnknownOneAsGreedy)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::readAloud);
    page.show();
    EXPECT_EQ(page.decodingPicker()->currentIndex(), 0);
    choose(page.decodingPicker(), 1);
    EXPECT_EQ(entry(ModuleKind::readAloud).asrOptions.decodingMethod, "modified_beam_search");
    EXPECT_EQ(entry(ModuleKind::retell).asrOptions.decodingMethod, "greedy_search") << "one module only";

    // A value that neither row stands for. The picker shows the first row, but refreshes must
    // leave the stored text as it is.
    editModule(ModuleKind::readAloud, [](ModuleConfig &m) { m.asrOptions.decodingMethod = "beam_search"; });
    configChanges = 0;
    state.rescanModels();
    state.setAvailableModels({});
    EXPECT_EQ(page.decodingPicker()->currentIndex(), 0);
    EXPECT_EQ(entry(ModuleKind::readAloud).asrOptions.decodingMethod, "beam_search");
    // Row 0 is already showing, and choosing it directly would move nothing and store nothing.
    // Going to row 1 first makes the return to row 0 a real choice.
    choose(page.decodingPicker(), 1);
    choose(page.decodingPicker(), 0);
    EXPECT_EQ(entry(ModuleKind::readAloud).asrOptions.decodingMethod, "greedy_search");
}

TEST(LabelStepperTest, StepsRoundToTheDecimalsAndStayInRange)
{
    // The values are lowest, highest, step and number of decimals.
    const LabelStepper::Range silence{0.4, 3.0, 0.2, 1};
    const LabelStepper::Range minutes{1, 60, 1, 0};
    const struct {
        LabelStepper::Range range;
        double from;
        int direction;
        double expected;
    } cases[] = {
        {silence, 1.2f, 1, 1.4}, {silence, 1.2f, -1, 1.0}, {silence, 3.0f, 1, 3.0},       {silence, 0.4f, -1, 0.4},
        {silence, 2.8f, 1, 3.0}, {silence, 0.6f, -1, 0.4}, {silence, 1.4000001f, 1, 1.6}, {silence, 5.0, -1, 3.0},
        {silence, 0.0, 1, 0.4},  {minutes, 60, 1, 60},     {minutes, 1, -1, 1},           {minutes, 5, 1, 6},
        {minutes, 0, 1, 1},      {minutes, 99, -1, 60},
    };
    // Example: 1.2f is slightly above 1.2 as a double; adding 0.2 and rounding to one decimal
    // gives exactly 1.4. Starting values outside the range are brought back in: 5.0 - 0.2 = 4.8
    // becomes 3.0, and 0.0 + 0.2 = 0.2 becomes 0.4.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // Compared for exact equality, so a result with leftover binary noise would fail.
        EXPECT_EQ(LabelStepper::step(c.from, c.direction, c.range), c.expected);
    }
}

TEST_F(ModuleSettingsTest, SilenceStepperStoresExactTenthsAndHoldsItsEnds)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::retell);
    page.show();
    LabelStepper *stepper = page.silenceStepper();
    EXPECT_EQ(stepper->text(), "断句静音 1.2 秒");

    QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton);
    // Adding in float would give about 1.4000001, which differs from 1.4f. Stepping in double with
    // rounding before the value is stored avoids that drift.
    EXPECT_EQ(entry(ModuleKind::retell).asrOptions.rule2MinTrailingSilence, 1.4f) << "not 1.2f + 0.2f";
    EXPECT_EQ(stepper->text(), "断句静音 1.4 秒");
    // A second store over the same directory and keys reads the file from disk, so this does not
    // just repeat the state in memory.
    const AppConfig saved = ConfigStore(fx.configDirectory(), fx.keys).load();
    EXPECT_EQ(saved[ModuleKind::retell].asrOptions.rule2MinTrailingSilence, 1.4f) << "saved at once";
    // Two steps down: 1.4 to 1.2 to 1.0.
    QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
    QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::retell).asrOptions.rule2MinTrailingSilence, 1.0f);
    EXPECT_EQ(stepper->text(), "断句静音 1.0 秒") << "one decimal, also for whole seconds";

    const struct {
        float stored;
        QToolButton *button;
    } ends[] = {{3.0f, stepper->increaseButton()}, {0.4f, stepper->decreaseButton()}};
    for (const auto &end : ends) {
        editModule(ModuleKind::retell, [&](ModuleConfig &m) { m.asrOptions.rule2MinTrailingSilence = end.stored; });
        configChanges = 0;
        // At either end the outward button is disabled, so the click after it must change neither
        // the value nor the counter.
        EXPECT_FALSE(end.button->isEnabled());
        QTest::mouseClick(end.button, Qt::LeftButton);
        EXPECT_EQ(entry(ModuleKind::retell).asrOptions.rule2MinTrailingSilence, end.stored);
        EXPECT_EQ(stepper->text(), QString::asprintf("断句静音 %.1f 秒", end.stored));
        EXPECT_EQ(configChanges, 0);
    }
    // From the top, down steps back inside.
    editModule(ModuleKind::retell, [](ModuleConfig &m) { m.asrOptions.rule2MinTrailingSilence = 3.0f; });
    QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::retell).asrOptions.rule2MinTrailingSilence, 2.8f);
}

TEST_F(ModuleSettingsTest, DurationStepperStaysBetweenOneAndSixtyMinutes)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::diary);
    page.show();
    LabelStepper *stepper = page.durationStepper();
    EXPECT_EQ(stepper->text(), "目标时长 10 分钟");
    QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::diary).durationMinutes, 11);
    EXPECT_EQ(stepper->text(), "目标时长 11 分钟");

    // Changed behind the open page, so the next click must start from 60 and not from the 11 shown
    // before.
    editModule(ModuleKind::diary, [](ModuleConfig &m) { m.durationMinutes = 60; });
    QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::diary).durationMinutes, 60);
    EXPECT_EQ(stepper->text(), "目标时长 60 分钟");
    editModule(ModuleKind::diary, [](ModuleConfig &m) { m.durationMinutes = 1; });
    QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::diary).durationMinutes, 1);
    // At the lower end the way up still works: 1 becomes 2.
    QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(entry(ModuleKind::diary).durationMinutes, 2);
    EXPECT_EQ(entry(ModuleKind::retell).durationMinutes, 5) << "one module only";
}

TEST_F(ModuleSettingsTest, ScoringPickerShowsTheEngineInEffect)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::readAloud);
    page.show();
    QComboBox *engine = page.scoringPicker();
    const QString ctcWarning = "CTC 后验 GOP 需要 FireRedASR2 CTC 模型（约 500 MB），到 设置 → 模型 下载；"
                               "默认用识别对齐打分，安装后需要在上面主动选择才会启用。";
    EXPECT_EQ(rowsOf(engine), QStringList({"识别对齐（快）", "CTC 后验 GOP（更准，评分较慢）"}));
    EXPECT_EQ(engine->currentIndex(), 0);
    EXPECT_FALSE(page.ctcPicker()->isVisibleTo(&page));
    EXPECT_TRUE(page.ctcWarning()->isVisibleTo(&page));
    EXPECT_EQ(page.ctcWarning()->text(), ctcWarning);

    // Chosen without a CTC model: stored, but alignment stays in effect.
    choose(engine, 1);
    EXPECT_EQ(entry(ModuleKind::readAloud).scoring, ScoringEngine::ctcGOP);
    EXPECT_EQ(engine->currentIndex(), 0);
    EXPECT_TRUE(engine->isEnabled());

    // The model arrives: the engine shows as in effect with no new choice.
    install("fire-red-ctc", ctcFiles);
    configChanges = 0;
    state.rescanModels();
    // The rescan alone moves the picker to row 1, as the stored choice can now take effect. The
    // counter confirms that nothing was written.
    EXPECT_EQ(engine->currentIndex(), 1);
    EXPECT_TRUE(page.ctcPicker()->isVisibleTo(&page));
    EXPECT_FALSE(page.ctcWarning()->isVisibleTo(&page));
    EXPECT_EQ(configChanges, 0);

    choose(engine, 0);
    EXPECT_EQ(entry(ModuleKind::readAloud).scoring, ScoringEngine::alignment);
}

TEST_F(ModuleSettingsTest, CtcPickerShowsTheModelInEffect)
{
    AppState &state = startBare();
    install("fire-red-ctc-1", ctcFiles);
    install("fire-red-ctc-2", ctcFiles);
    install("zipformer", transducerFiles);
    state.rescanModels();
    ModuleSettings page(state, ModuleKind::readAloud);
    page.show();
    QComboBox *ctc = page.ctcPicker();
    EXPECT_EQ(rowsOf(ctc), QStringList({"fire-red-ctc-1", "fire-red-ctc-2"})) << "no automatic row";
    EXPECT_EQ(ctc->currentIndex(), 0) << "nothing stored: the first";
    // A name that matches no installed model is treated like an empty one when shown: the first
    // model is the one in effect.
    editModule(ModuleKind::readAloud, [](ModuleConfig &m) { m.gopModel = "removed"; });
    EXPECT_EQ(ctc->currentIndex(), 0) << "a removed model: the first";

    choose(ctc, 1);
    EXPECT_EQ(entry(ModuleKind::readAloud).gopModel, "fire-red-ctc-2");
    uninstall("fire-red-ctc-2");
    state.rescanModels();
    EXPECT_EQ(rowsOf(ctc), QStringList{"fire-red-ctc-1"});
    EXPECT_EQ(ctc->currentIndex(), 0);
    // The picker has fallen back to the first model, but the stored name stays, so installing that
    // model again would bring the choice back.
    EXPECT_EQ(entry(ModuleKind::readAloud).gopModel, "fire-red-ctc-2") << "kept until the user chooses";
    uninstall("fire-red-ctc-1");
    state.rescanModels();
    // Without any CTC model there is nothing to pick, so the warning takes the picker's place.
    EXPECT_FALSE(ctc->isVisibleTo(&page));
    EXPECT_TRUE(page.ctcWarning()->isVisibleTo(&page));
}

TEST_F(ModuleSettingsTest, GradingEditorsOnlyWhileTheModuleHasAPrompt)
{
    AppState &state = startBare();
    const struct {
        ModuleKind module;
        PromptTemplate builtIn;
    } cases[] = {{ModuleKind::retell, DefaultPrompts::retell()}, {ModuleKind::diary, DefaultPrompts::diary()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(moduleKind::rawValue(c.module).toStdString());
        // Starts without a prompt, so the page is built in the state where the profile picker
        // stands alone.
        editModule(c.module, [](ModuleConfig &m) { m.prompt.reset(); });
        ModuleSettings page(state, c.module);
        page.show();
        PromptBlock *block = page.gradingPrompt();
        EXPECT_TRUE(page.gradingProfilePicker()->isVisibleTo(&page));
        EXPECT_FALSE(block->isVisibleTo(&page)) << "the picker alone";
        EXPECT_FALSE(showsText(page, "输出必须保持 JSON 字段不变，否则无法解析分数。"));

        // The prompt arrives while the page is open, so the editors must appear and fill without a
        // new page.
        editModule(c.module, [](ModuleConfig &m) { m.prompt = PromptTemplate("系统", "用户"); });
        EXPECT_TRUE(block->isVisibleTo(&page));
        EXPECT_EQ(block->system()->toPlainText(), "系统");
        EXPECT_TRUE(showsText(page, "输出必须保持 JSON 字段不变，否则无法解析分数。"));
        EXPECT_TRUE(showsText(page, "User 提示词（占位符 {{original}} {{transcript}} {{work}} {{metrics}}）"));

        block->user()->setFocus();
        // The cursor goes to the end so that the new character is appended, which gives 用户加.
        block->user()->moveCursor(QTextCursor::End);
        commitInputText(block->user(), "加");
        EXPECT_EQ(entry(c.module).prompt, PromptTemplate("系统", "用户加"));

        QTest::mouseClick(block->resetButton(), Qt::LeftButton);
        // The reset restores the built-in prompt of this module, both parts of it, and leaves the
        // shared polishing prompt alone.
        EXPECT_EQ(entry(c.module).prompt, c.builtIn);
        EXPECT_EQ(block->system()->toPlainText(), c.builtIn.system);
        EXPECT_EQ(state.config().polish.prompt, DefaultPrompts::polish()) << "polishing untouched";
    }
}

TEST_F(ModuleSettingsTest, GradingProfilePickerListsNamesAndStoresIds)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::retell);
    page.show();
    QComboBox *picker = page.gradingProfilePicker();
    EXPECT_EQ(rowsOf(picker), QStringList({automaticProfile, "本地", "云端"}));
    choose(picker, 2);
    // The rows show names but the id is stored, so row 2 gives p2.
    EXPECT_EQ(entry(ModuleKind::retell).llmProfileID, "p2");
    EXPECT_EQ(entry(ModuleKind::diary).llmProfileID, std::nullopt);

    // A removed profile shows the automatic row and stays stored.
    state.updateConfig([](AppConfig &c) { c.llmProfiles.removeLast(); });
    EXPECT_EQ(rowsOf(picker), QStringList({automaticProfile, "本地"}));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(entry(ModuleKind::retell).llmProfileID, "p2");

    state.updateConfig([](AppConfig &c) { c.llmProfiles.clear(); });
    EXPECT_EQ(rowsOf(picker), QStringList{automaticProfile});
}

TEST_F(ModuleSettingsTest, PolishSectionEditsTheApplicationWidePolishing)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::diary);
    page.show();
    QComboBox *picker = page.polishProfilePicker();
    // These rows add the model in brackets, unlike the grading picker, which shows the name alone.
    EXPECT_EQ(rowsOf(picker), QStringList({automaticProfile, "本地（qwen）", "云端（deepseek-chat）"}));
    choose(picker, 1);
    // Polishing is stored once for the whole application and not in the module's entry, though it
    // is edited on the diary page.
    EXPECT_EQ(state.config().polish.llmProfileID, "p1");
    EXPECT_EQ(entry(ModuleKind::diary).llmProfileID, std::nullopt) << "grading keeps its own profile";
    choose(picker, 0);
    EXPECT_EQ(state.config().polish.llmProfileID, std::nullopt);

    PromptBlock *block = page.polishPrompt();
    EXPECT_EQ(block->system()->toPlainText(), DefaultPrompts::polish().system);
    EXPECT_TRUE(showsText(page, "User 提示词（占位符 {{work}} {{transcript}}）"));
    block->system()->setFocus();
    // Selecting everything and pressing Backspace leaves an empty prompt. It must be stored as
    // empty and not be replaced by the default.
    block->system()->selectAll();
    QTest::keyClick(block->system(), Qt::Key_Backspace);
    EXPECT_EQ(state.config().polish.prompt.system, "");
    QTest::keyClicks(block->system(), "Be brief.");
    EXPECT_EQ(state.config().polish.prompt.system, "Be brief.");
    EXPECT_EQ(state.config().polish.prompt.user, DefaultPrompts::polish().user);

    // Taken before the reset for the comparison below. The dereference relies on the diary having
    // a prompt from the start.
    const PromptTemplate grading = *entry(ModuleKind::diary).prompt;
    QTest::mouseClick(block->resetButton(), Qt::LeftButton);
    EXPECT_EQ(state.config().polish.prompt, DefaultPrompts::polish());
    EXPECT_EQ(entry(ModuleKind::diary).prompt, grading) << "grading prompt untouched";
}

TEST_F(ModuleSettingsTest, TheWheelOverAProfilePickerScrollsThePageAndKeepsTheProfile)
{
    AppState &state = startBare();
    state.updateConfig([](AppConfig &c) { c.polish.llmProfileID = "p1"; });
    ModuleSettings page(state, ModuleKind::diary);
    // Low enough that the form does not fit and has to scroll, which the wait for a non-zero
    // maximum confirms.
    page.resize(600, 300);
    page.show();
    QComboBox *picker = page.polishProfilePicker();
    auto *form = page.findChild<SettingsForm *>();
    ASSERT_NE(form, nullptr);
    QScrollBar *bar = form->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    // Brings the picker into view first. The next check makes sure there is still room below, or
    // the page could not scroll any further.
    form->ensureWidgetVisible(picker);
    settle();
    const int scrolled = bar->value();
    ASSERT_LT(scrolled, bar->maximum()) << "the page can still move down";

    const QPointF middle = QRectF(picker->rect()).center();
    // An angle of -120 is one notch downwards. A plain QComboBox would take it and move from row 1
    // to row 2, storing p2; here the picker must let it pass to the form.
    QWheelEvent down(middle, picker->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(picker, &down);
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(state.config().polish.llmProfileID, "p1") << "a turn of the wheel on the way down chose nothing";
    EXPECT_GT(bar->value(), scrolled);
}

TEST_F(ModuleSettingsTest, AFocusedEditorKeepsItsTextWhileTheConfigurationChanges)
{
    AppState &state = startBare();
    ModuleSettings page(state, ModuleKind::diary);
    page.show();
    // A widget gets the keyboard focus only in the active window, so without this the hasFocus()
    // check below could fail.
    QApplication::setActiveWindow(&page);
    PromptEditor *editor = page.gradingPrompt()->user();
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->moveCursor(QTextCursor::End);
    // Text and cursor are noted so that both can be compared after the change from outside.
    const QString typed = editor->toPlainText();
    const int cursor = editor->textCursor().position();

    // Another window changes the same text while the user is in the editor.
    editModule(ModuleKind::diary, [](ModuleConfig &m) { m.prompt->user = "别处改的"; });
    EXPECT_EQ(editor->toPlainText(), typed);
    EXPECT_EQ(editor->textCursor().position(), cursor);
    // The system editor is not focused and must keep matching the stored value, which the change
    // left alone.
    EXPECT_EQ(page.gradingPrompt()->system()->toPlainText(), entry(ModuleKind::diary).prompt->system);

    // Unfocused, it follows.
    page.gradingPrompt()->system()->setFocus();
    // An update without any edit, made after the focus has moved. After it the editor must show
    // the stored text it held back before.
    state.updateConfig([](AppConfig &) {});
    EXPECT_EQ(editor->toPlainText(), "别处改的");
}

} // namespace
} // namespace lark::test
