/*
 * Builds the settings page of one practice module and keeps its controls in step with the
 * application state. The constructor chooses the sections by module kind, fills them through
 * sync(), and has sync() run again when the configuration or the list of available models changes.
 * Control handlers store their change through AppState, and the Config notification then brings
 * the stored values back to the controls. Sections a module does not have leave their pointers
 * null, and sync() tests those pointers before it refreshes a section.
 */
#include "settings/ModuleSettings.h"

#include "audio/ASRModelKind.h"
#include "config/DefaultPrompts.h"
#include "config/ScoringEngine.h"
#include "settings/LabelStepper.h"
#include "settings/PromptBlock.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsPicker.h"
#include "state/AppState.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

namespace {

const LabelStepper::Range silenceRange{0.4, 3.0, 0.2, 1};
const LabelStepper::Range durationRange{1, 60, 1, 0};

// Every kind other than retell gets the diary template. The only caller is the reset button made
// in addGrading(), which the constructor runs for retell and diary alone, so read aloud does not
// reach this choice.
const PromptTemplate &builtInGrading(ModuleKind module)
{
    return module == ModuleKind::retell ? DefaultPrompts::retell() : DefaultPrompts::diary();
}

} // namespace

ModuleSettings::ModuleSettings(AppState &app, ModuleKind module, QWidget *parent)
    : QWidget(parent), m_app(app), m_module(module)
{
    setObjectName(QStringLiteral("moduleSettings:") + moduleKind::rawValue(module));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    // The order of these calls is the order of the sections on the page. Read aloud shows
    // recognition and scoring, retell shows recognition and grading, and diary shows recognition,
    // polishing and grading.
    addRecognition(form);
    if (module == ModuleKind::readAloud)
        addScoring(form);
    if (module == ModuleKind::diary)
        addPolish(form);
    if (module == ModuleKind::retell || module == ModuleKind::diary)
        addGrading(form);

    // The first fill has to wait until the sections exist, because syncRecognition() uses its
    // pickers and steppers without testing them for null. The observer below covers later changes
    // only.
    sync();
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config || field == AppState::Field::AvailableModels)
            sync();
    });
}

// The picker getters are defined here because the header only forward-declares SettingsPicker.
// Turning a SettingsPicker pointer into a QComboBox pointer needs the full class.
QComboBox *ModuleSettings::asrPicker() const
{
    return m_asr;
}
QComboBox *ModuleSettings::decodingPicker() const
{
    return m_decoding;
}
QComboBox *ModuleSettings::scoringPicker() const
{
    return m_scoring;
}
QComboBox *ModuleSettings::ctcPicker() const
{
    return m_ctc;
}
QComboBox *ModuleSettings::polishProfilePicker() const
{
    return m_polishProfile;
}
QComboBox *ModuleSettings::gradingProfilePicker() const
{
    return m_gradingProfile;
}

void ModuleSettings::addRecognition(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("语音识别"));
    // Kept so that syncRecognition() can show or hide the streaming warning as a whole form row.
    m_recognitionRows = rows;

    m_asr = new SettingsPicker(QStringLiteral("asrModel"));
    rows->addRow(QStringLiteral("ASR 模型"), m_asr);
    // QComboBox::activated is emitted when the user chooses an entry, not when code changes the
    // current index. Filling the pickers in sync() therefore does not write the configuration
    // back, which is why the pickers on this page connect to this signal.
    connect(m_asr, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_asr->itemData(index);
        // The automatic row carries an invalid QVariant, so choosing it leaves the name empty and
        // clears the stored model. Any other row stores its model name.
        std::optional<QString> name;
        if (data.isValid())
            name = data.toString();
        editModule([&](ModuleConfig &m) { m.asrModel = name; });
    });

    // On the other modules m_streamingWarning stays null, and syncRecognition() relies on that to
    // skip the row.
    if (m_module == ModuleKind::readAloud) {
        rows->addRow(SettingsForm::caption(QStringLiteral(
            "朗诵要在朗读时实时给原稿着色，只能选流式模型；离线模型（FireRedASR2、Qwen3-ASR）说完一句才出字，"
            "可用于复述和日记。")));
        m_streamingWarning = SettingsForm::warning(QStringLiteral("已安装的模型都不适用于朗诵，请下载一个流式模型。"));
        m_streamingWarning->setObjectName(QStringLiteral("streamingWarning"));
        rows->addRow(m_streamingWarning);
    }

    m_decoding = new SettingsPicker(QStringLiteral("decodingMethod"));
    // Both rows on every module: the recogniser falls back to greedy search
    // for any model that cannot search with beams.
    m_decoding->setRows(
        {{QStringLiteral("greedy_search"), QStringLiteral("greedy_search")},
         {QStringLiteral("modified_beam_search（仅 Transducer）"), QStringLiteral("modified_beam_search")}});
    rows->addRow(QStringLiteral("解码方式"), m_decoding);
    connect(m_decoding, &QComboBox::activated, this, [this](int index) {
        const QString method = m_decoding->itemData(index).toString();
        editModule([&](ModuleConfig &m) { m.asrOptions.decodingMethod = method; });
    });

    m_silence =
        new LabelStepper(QStringLiteral("silence"), QStringLiteral("断句静音 "), QStringLiteral(" 秒"), silenceRange);
    rows->addRow(m_silence);
    // The seconds are stored as a float, so sync() hands the stepper the nearest float widened to
    // double: 0.6 comes back as about 0.60000002. Do not compare the returned value for exact
    // equality with a double.
    connect(m_silence, &LabelStepper::stepped, this, [this](double seconds) {
        editModule([&](ModuleConfig &m) { m.asrOptions.rule2MinTrailingSilence = static_cast<float>(seconds); });
    });

    m_duration = new LabelStepper(QStringLiteral("duration"), QStringLiteral("目标时长 "), QStringLiteral(" 分钟"),
                                  durationRange);
    rows->addRow(m_duration);
    // The stepper reports a double while the target length is stored in whole minutes. Rounding
    // keeps a value such as 24.9999 at 25, where a plain conversion would cut it to 24.
    connect(m_duration, &LabelStepper::stepped, this,
            [this](double minutes) { editModule([&](ModuleConfig &m) { m.durationMinutes = qRound64(minutes); }); });

    rows->addRow(SettingsForm::caption(QStringLiteral("没有合适的模型？到 设置 → 模型 下载或管理。")));
}

void ModuleSettings::addScoring(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("打分方式"));
    m_scoringRows = rows;

    m_scoring = new SettingsPicker(QStringLiteral("scoringEngine"));
    QList<SettingsPicker::Row> engines;
    for (ScoringEngine engine : scoringEngine::allCases())
        engines.append({scoringEngine::title(engine), scoringEngine::rawValue(engine)});
    m_scoring->setRows(engines);
    rows->addRow(QStringLiteral("打分方式"), m_scoring);
    connect(m_scoring, &QComboBox::activated, this, [this](int index) {
        // The data of each row was produced by scoringEngine::rawValue() when the rows were
        // filled, so this parse is the reverse of that step.
        const std::optional<ScoringEngine> engine = scoringEngine::fromRawValue(m_scoring->itemData(index).toString());
        editModule([&](ModuleConfig &m) { m.scoring = engine; });
    });

    // This picker has no automatic row: syncScoring() gives each row a model name, so a choice
    // here stores a name and cannot clear the setting the way the recognition picker can.
    m_ctc = new SettingsPicker(QStringLiteral("ctcModel"));
    rows->addRow(QStringLiteral("CTC 模型"), m_ctc);
    connect(m_ctc, &QComboBox::activated, this, [this](int index) {
        const QString name = m_ctc->itemData(index).toString();
        editModule([&](ModuleConfig &m) { m.gopModel = name; });
    });
    m_ctcWarning = SettingsForm::warning(
        QStringLiteral("CTC 后验 GOP 需要 FireRedASR2 CTC 模型（约 500 MB），到 设置 → 模型 下载；"
                       "默认用识别对齐打分，安装后需要在上面主动选择才会启用。"));
    m_ctcWarning->setObjectName(QStringLiteral("ctcWarning"));
    rows->addRow(m_ctcWarning);

    rows->addRow(SettingsForm::caption(
        QStringLiteral("识别对齐：用实时识别的文字与原稿对齐，只能区分读对 / 同音 / 别字 / 漏读。"
                       "CTC 后验 GOP：读完后用 CTC 模型强制对齐原稿，按每个字的发音后验给 0–100 的连续分数，"
                       "更能发现发音含糊的字；评分约需录音时长的 1/6，模型读完即释放。")));
}

// The polishing settings sit in AppConfig itself, not in a module's entry. The handlers here
// therefore call updateConfig() directly where the other sections go through editModule().
void ModuleSettings::addPolish(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("全文润色"));

    m_polishProfile = new SettingsPicker(QStringLiteral("polishProfile"));
    rows->addRow(QStringLiteral("LLM 档案"), m_polishProfile);
    connect(m_polishProfile, &QComboBox::activated, this, [this](int index) {
        const std::optional<QString> id = m_polishProfile->profileAt(index);
        m_app.updateConfig([&](AppConfig &c) { c.polish.llmProfileID = id; });
    });

    PromptBlock::Texts texts;
    texts.systemName = QStringLiteral("polishSystem");
    texts.userName = QStringLiteral("polishUser");
    texts.resetName = QStringLiteral("resetPolishPrompt");
    texts.userCaption = QStringLiteral("User 提示词（占位符 {{work}} {{transcript}}）");
    texts.note = QStringLiteral(
        "润色直接输出正文，不需要 JSON。想换一个更强或更便宜的模型，在「LLM 档案」里新建一个再在这里选用。");
    m_polishPrompt = new PromptBlock(texts);
    rows->addRow(m_polishPrompt);

    // The pointer to member selects which half of the prompt an editor writes, so one lambda
    // serves both the system and the user text. QPlainTextEdit::textChanged also fires when code
    // changes the text, unlike the activated signal of the pickers, so this handler is not limited
    // to typing.
    const auto edit = [this](PromptEditor *editor, QString PromptTemplate::*text) {
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, text] {
            const QString value = editor->toPlainText();
            m_app.updateConfig([&](AppConfig &c) { c.polish.prompt.*text = value; });
        });
    };
    edit(m_polishPrompt->system(), &PromptTemplate::system);
    edit(m_polishPrompt->user(), &PromptTemplate::user);
    // The button only stores the built-in prompt. The editors get the new text from syncPolish()
    // once the configuration change is reported.
    connect(m_polishPrompt->resetButton(), &QPushButton::clicked, this,
            [this] { m_app.updateConfig([](AppConfig &c) { c.polish.prompt = DefaultPrompts::polish(); }); });
}

void ModuleSettings::addGrading(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("LLM 打分"));
    m_gradingRows = rows;

    m_gradingProfile = new SettingsPicker(QStringLiteral("gradingProfile"));
    rows->addRow(QStringLiteral("LLM 档案"), m_gradingProfile);
    connect(m_gradingProfile, &QComboBox::activated, this, [this](int index) {
        const std::optional<QString> id = m_gradingProfile->profileAt(index);
        // The profile is stored in the module's own entry, so retell and diary can grade with
        // different profiles.
        editModule([&](ModuleConfig &m) { m.llmProfileID = id; });
    });

    PromptBlock::Texts texts;
    texts.systemName = QStringLiteral("gradingSystem");
    texts.userName = QStringLiteral("gradingUser");
    texts.resetName = QStringLiteral("resetGradingPrompt");
    // The same line on both pages: each template uses its own subset.
    texts.userCaption = QStringLiteral("User 提示词（占位符 {{original}} {{transcript}} {{work}} {{metrics}}）");
    texts.note = QStringLiteral("输出必须保持 JSON 字段不变，否则无法解析分数。");
    m_gradingPrompt = new PromptBlock(texts);
    rows->addRow(m_gradingPrompt);

    const auto edit = [this](PromptEditor *editor, QString PromptTemplate::*text) {
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, text] {
            const QString value = editor->toPlainText();
            // The stored prompt is optional and the write below dereferences it, so an empty one
            // has to leave before that point.
            if (!m_app.config()[m_module].prompt) {
                // Nothing to edit: the configuration is saved unchanged.
                m_app.setConfig(m_app.config());
                return;
            }
            editModule([&](ModuleConfig &m) { (*m.prompt).*text = value; });
        });
    };
    edit(m_gradingPrompt->system(), &PromptTemplate::system);
    edit(m_gradingPrompt->user(), &PromptTemplate::user);
    connect(m_gradingPrompt->resetButton(), &QPushButton::clicked, this, [this] {
        const PromptTemplate builtIn = builtInGrading(m_module);
        // Assigning the whole template replaces the system and user texts in one configuration
        // change, and it also gives the optional a value.
        editModule([&](ModuleConfig &m) { m.prompt = builtIn; });
    });
}

// Changes a copy of the module's entry and puts the whole entry back. The copy is read inside the
// update, so fields that `change` does not touch keep their current stored values rather than what
// the page last showed. Callers capture locals by reference, so `change` must run before this
// method returns and must not be kept for later.
void ModuleSettings::editModule(const std::function<void(ModuleConfig &)> &change)
{
    m_app.updateConfig([&](AppConfig &c) {
        ModuleConfig entry = c[m_module];
        change(entry);
        c.setModule(m_module, entry);
    });
}

void ModuleSettings::sync()
{
    // A copy, so both the recognition and the grading part work from the same values even if the
    // configuration is written while the controls are being refreshed.
    const ModuleConfig entry = m_app.config()[m_module];
    syncRecognition(entry);
    if (m_scoring)
        syncScoring();
    if (m_polishProfile)
        syncPolish();
    if (m_gradingProfile)
        syncGrading(entry);
}

void ModuleSettings::syncRecognition(const ModuleConfig &entry)
{
    const QList<ASRModel> suitable = m_app.models(m_module);
    QList<SettingsPicker::Row> rows{{QStringLiteral("自动（第一个可用）"), QVariant()}};
    for (const ASRModel &model : suitable)
        rows.append({model.name + QStringLiteral("（") + asrModelKind::displayName(model.kind) + QStringLiteral("）"),
                     model.name});
    // The rows are replaced before a value is shown, because the value is looked up among the new
    // rows.
    m_asr->setRows(rows);
    // A stored name that is not a row (removed, or offline for read aloud)
    // shows the automatic row and stays stored until the user picks one.
    m_asr->showValue(entry.asrModel ? QVariant(*entry.asrModel) : QVariant(), 0);
    // The warning needs both conditions. With three models installed and none suitable it appears;
    // with nothing installed, or with one suitable model, it stays hidden.
    if (m_streamingWarning)
        m_recognitionRows->setRowVisible(m_streamingWarning, suitable.isEmpty() && !m_app.availableModels().isEmpty());

    // Any other stored method decodes greedily, which the first row says.
    m_decoding->showValue(entry.asrOptions.decodingMethod, 0);
    m_silence->setValue(entry.asrOptions.rule2MinTrailingSilence);
    m_duration->setValue(static_cast<double>(entry.durationMinutes));
}

void ModuleSettings::syncScoring()
{
    // The engine in effect, which is alignment while a stored GOP choice has
    // no CTC model to run on.
    m_scoring->showValue(scoringEngine::rawValue(m_app.readAloudEngine()), 0);

    // Only models of the CTC kind are listed, taken from everything available rather than from the
    // models suitable for recognition in this module.
    QList<SettingsPicker::Row> rows;
    for (const ASRModel &model : m_app.availableModels())
        if (model.kind == ASRModelKind::fireRedAsrCtc)
            rows.append({model.name, model.name});
    m_ctc->setRows(rows);
    // Shows the model that is really in effect, which need not be the name stored in the entry.
    // Without one, an invalid value is passed.
    const std::optional<ASRModel> inEffect = m_app.gopModel();
    m_ctc->showValue(inEffect ? QVariant(inEffect->name) : QVariant(), 0);
    // The two rows exclude each other: with at least one CTC model the picker is visible, with
    // none the download hint takes its place. Hiding by form row also hides the picker's label.
    m_scoringRows->setRowVisible(m_ctc, !rows.isEmpty());
    m_scoringRows->setRowVisible(m_ctcWarning, rows.isEmpty());
}

void ModuleSettings::syncPolish()
{
    const AppConfig &config = m_app.config();
    // The profile rows are rebuilt on each refresh, so a profile added, renamed or removed
    // elsewhere shows up here while the page is open.
    m_polishProfile->setRows(SettingsPicker::profileRows(config.llmProfiles, true));
    m_polishProfile->showProfile(config.polish.llmProfileID, 0);
    m_polishPrompt->follow(config.polish.prompt);
}

void ModuleSettings::syncGrading(const ModuleConfig &entry)
{
    m_gradingProfile->setRows(SettingsPicker::profileRows(m_app.config().llmProfiles, false));
    // A removed profile shows the automatic row: grading then uses the first.
    m_gradingProfile->showProfile(entry.llmProfileID, 0);
    // Without a stored prompt the whole block is hidden and its editors are left as they were,
    // since there is no text for them to follow.
    m_gradingRows->setRowVisible(m_gradingPrompt, entry.prompt.has_value());
    if (entry.prompt)
        m_gradingPrompt->follow(*entry.prompt);
}

} // namespace lark
