/*
 * Turns the stored configuration into a settings page and back. The constructor lays the sections
 * out once; after that the check boxes, the font slider and the shortcut reset write through
 * updateConfig(), and the widgets follow when the Config change brings syncConfig(), which must
 * therefore set them without causing a new edit. Update phase, move progress and the lock on the
 * storage folder come from other observed objects. Each has a sync function that reads the whole
 * current state rather than a difference, so repeating a call does no harm.
 */
#include "settings/GeneralSettings.h"

#include "settings/PathRow.h"
#include "settings/SettingsForm.h"
#include "settings/StorageChange.h"
#include "shortcuts/ShortcutRecorder.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "update/Updater.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#ifndef VOXLARK_WEBSITE
#define VOXLARK_WEBSITE ""
#endif
#ifndef VOXLARK_SUPPORT_EMAIL
#define VOXLARK_SUPPORT_EMAIL ""
#endif

namespace lark {

namespace {

// These bound the slider, not the stored size: a stored 60 puts the slider at 48 while the label
// reads "60 pt".
constexpr int minFont = 14;
constexpr int maxFont = 48;

// Why the storage folder cannot be changed just now.
const QString practiceNote = QStringLiteral("正在练习：结束本次练习后才能更换历史记录目录。");
const QString importNote = QStringLiteral("正在导入题库：导入完成后才能更换历史记录目录。");

// Connects nothing; each build function connects its own box to the configuration field it edits.
QCheckBox *toggle(const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

// A box follows the configuration without announcing it as an edit.
void follow(QCheckBox *box, bool value)
{
    if (box->isChecked() == value)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(value);
}

// Empty text or a target that strict parsing refuses gives a plain label that cannot be clicked.
QLabel *link(const QString &text, const QString &target)
{
    auto *label = new QLabel;
    const QUrl url(target, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return label;
    }
    label->setTextFormat(Qt::RichText);
    // Both values go in through a single arg() call. Chained calls would search the inserted URL
    // as well, and an encoded "%2F" in it would be taken for the placeholder %2.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), text.toHtmlEscaped()));
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

} // namespace

// Cuts the fraction off instead of rounding, so the label agrees with the slider: 20.7 reads "20
// pt".
QString GeneralSettings::fontSizeText(double size)
{
    // The limit lies just under the largest qint64, about 9.22e18; converting a larger double, an
    // infinity or NaN to an integer is undefined.
    if (!std::isfinite(size) || std::abs(size) >= 9.0e18)
        return QStringLiteral("— pt");
    return QString::number(qint64(std::trunc(size))) + QStringLiteral(" pt");
}

void GeneralSettings::buildStorage(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("存储"));
    m_storage = new PathRow(m_app, m_presenter);
    m_storage->setObjectName(QStringLiteral("storageRow"));
    rows->addRow(QStringLiteral("历史记录目录"), m_storage);
    m_migrating = new QProgressBar;
    m_migrating->setObjectName(QStringLiteral("migrationProgress"));
    m_migrating->setRange(0, 0); // a busy bar until the entries are counted
    m_migrating->setFormat(QStringLiteral("正在迁移…"));
    m_migrating->setTextVisible(true);
    m_migrating->setVisible(false);
    rows->addRow(m_migrating);
    m_busyNote = SettingsForm::caption(practiceNote);
    m_busyNote->setObjectName(QStringLiteral("storageBusyNote"));
    SettingsForm::tint(m_busyNote, Tone::record);
    m_busyNote->setVisible(false);
    rows->addRow(m_busyNote);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("更换历史目录时可以选择把已有的记录和题库一起迁移过去（同名的不覆盖）。")));
    m_change = new StorageChange(m_app, m_presenter, this);
    // A picked folder and a reset take the same path through StorageChange, so neither writes the
    // configuration from here.
    connect(m_storage, &PathRow::picked, this, [this](const QString &folder) { m_change->change(folder, folder); });
    // A default AppConfig tells which folder the reset leads to, and nullopt stands where a pick
    // would pass its folder.
    connect(m_storage, &PathRow::resetRequested, this,
            [this] { m_change->change(m_app.configStore().storageDirectory(AppConfig()), std::nullopt); });
    // The signal reports changes only, so the present value is read once here.
    m_migrating->setVisible(m_change->isMigrating());
    connect(m_change, &StorageChange::migratingChanged, this, [this](bool migrating) {
        m_migrating->setVisible(migrating);
        syncBusy();
    });
}

void GeneralSettings::buildUpdates(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("更新"));
    m_autoUpdate = toggle(QStringLiteral("autoUpdate"), QStringLiteral("自动检查并下载更新"));
    rows->addRow(m_autoUpdate);
    auto *updateValue = new QWidget;
    auto *updateLayout = new QHBoxLayout(updateValue);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    m_phase = new QLabel;
    m_phase->setObjectName(QStringLiteral("updatePhase"));
    m_phase->setTextFormat(Qt::PlainText);
    // Keeps a long phase text from widening the page.
    m_phase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_check = new QPushButton(QStringLiteral("检查更新"));
    m_check->setObjectName(QStringLiteral("checkUpdate"));
    updateLayout->addStretch(1);
    updateLayout->addWidget(m_phase, 1);
    updateLayout->addWidget(m_check);
    auto *versionLabel = new QLabel(QStringLiteral("当前版本 ") + Updater::currentVersion());
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    rows->addRow(versionLabel, updateValue);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("开启后每次启动会读取版本列表，发现新版本就在后台下载，下载完成后询问是否更新；"
                       "关闭后只在手动点「检查更新」时联网。")));
    // clicked comes from the user's action, unlike toggled, which setChecked() emits too. A box
    // that follows the configuration therefore never writes it back.
    connect(m_autoUpdate, &QCheckBox::clicked, this,
            [this](bool on) { m_app.updateConfig([on](AppConfig &c) { c.autoUpdate = on; }); });
    // Nothing is awaited here: the outcome reaches the page through the updater's observer and
    // syncPhase().
    connect(m_check, &QPushButton::clicked, this, [this] { m_app.updater().checkNow(&m_presenter); });
}

void GeneralSettings::buildContact(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("联系我们"));
    const QString website = QStringLiteral(VOXLARK_WEBSITE);
    const QString email = QStringLiteral(VOXLARK_SUPPORT_EMAIL);
    // The visible text leaves the scheme out; only the link target carries it.
    rows->addRow(QStringLiteral("官网"), link(website, QStringLiteral("https://") + website));
    rows->addRow(QStringLiteral("客服邮箱"), link(email, QStringLiteral("mailto:") + email));
    rows->addRow(SettingsForm::caption(QStringLiteral("使用中遇到任何问题，欢迎写信到客服邮箱告诉我们。")));
}

void GeneralSettings::buildAudio(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("音频"));
    m_voice = toggle(QStringLiteral("voiceProcessing"), QStringLiteral("系统语音处理（降噪 / 回声消除 / 自动增益）"));
    rows->addRow(m_voice);
    connect(m_voice, &QCheckBox::clicked, this,
            [this](bool on) { m_app.updateConfig([on](AppConfig &c) { c.voiceProcessing = on; }); });
}

void GeneralSettings::buildShortcuts(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("快捷键"));
    m_record = new ShortcutRecorder;
    m_record->setObjectName(QStringLiteral("recordShortcut"));
    // Each recorder is bound to one member of ShortcutConfig, so the two edit separate shortcuts
    // of the same configuration.
    m_record->bind(m_app, &ShortcutConfig::record);
    m_cancel = new ShortcutRecorder;
    m_cancel->setObjectName(QStringLiteral("cancelShortcut"));
    m_cancel->bind(m_app, &ShortcutConfig::cancel);
    rows->addRow(QStringLiteral("开始 / 结束录音"), m_record);
    rows->addRow(QStringLiteral("放弃本次录音"), m_cancel);
    m_resetShortcuts = new QPushButton(QStringLiteral("恢复默认"));
    m_resetShortcuts->setObjectName(QStringLiteral("resetShortcuts"));
    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_resetShortcuts);
    rows->addRow(resetRow);
    rows->addRow(
        SettingsForm::caption(QStringLiteral("只在 App 窗口处于前台时生效。默认是空格；口述练习的写作界面有文本框，"
                                             "那里只响应带 Ctrl / Alt / Super 的组合键，录音中则任何设置都可用。")));
    // Replaces both shortcuts in one update. The resulting Config change runs syncConfig(), which
    // then disables this button.
    connect(m_resetShortcuts, &QPushButton::clicked, this,
            [this] { m_app.updateConfig([](AppConfig &c) { c.shortcuts = ShortcutConfig(); }); });
}

void GeneralSettings::buildFontSize(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("字号"));
    m_font = new QSlider(Qt::Horizontal);
    m_font->setObjectName(QStringLiteral("fontSize"));
    m_font->setRange(minFont, maxFont);
    m_font->setSingleStep(1);
    // The default page step of 10 would jump across much of the range from 14 to 48 on one click
    // beside the handle.
    m_font->setPageStep(1);
    m_fontLabel = new QLabel;
    m_fontLabel->setObjectName(QStringLiteral("fontSizeLabel"));
    // A fixed width keeps the slider from changing length under the pointer when the number of
    // digits changes.
    m_fontLabel->setFixedWidth(56);
    m_fontLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(m_fontLabel);
    rows->addRow(fontRow);
    rows->addRow(SettingsForm::caption(QStringLiteral("朗诵原文、复述原文、日记素材与实时转写")));
    m_preview = new QLabel(QStringLiteral("今天的工作与口述，字号可以随时调整"));
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setTextFormat(Qt::PlainText);
    rows->addRow(m_preview);
    // Connected only after setRange(), which moves a new slider from 0 to 14 and emits
    // valueChanged; connected earlier, building the page would store 14 as the font size. During a
    // drag this fires for each step, so the preview changes along with the handle.
    connect(m_font, &QSlider::valueChanged, this,
            [this](int size) { m_app.updateConfig([size](AppConfig &c) { c.fontSize = size; }); });
}

void GeneralSettings::buildPinyin(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("拼音"));
    m_pinyin = toggle(QStringLiteral("showPinyin"), QStringLiteral("朗诵时在汉字上方显示拼音"));
    rows->addRow(m_pinyin);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("只对带拼音的题库条目生效；新闻和没有拼音的条目不显示。朗诵页上也有同一个开关")));
    connect(m_pinyin, &QCheckBox::clicked, this,
            [this](bool on) { m_app.updateConfig([on](AppConfig &c) { c.showPinyin = on; }); });
}

void GeneralSettings::buildRecording(SettingsForm *form)
{
    QFormLayout *rows = form->addSection(QStringLiteral("录音"));
    m_glow = toggle(QStringLiteral("recordingGlow"), QStringLiteral("录音时窗口四周显示绿色呼吸光晕"));
    rows->addRow(m_glow);
    rows->addRow(SettingsForm::caption(QStringLiteral("缓慢呼吸的绿色光晕，帮助放松；关闭后只收起侧边栏")));
    connect(m_glow, &QCheckBox::clicked, this,
            [this](bool on) { m_app.updateConfig([on](AppConfig &c) { c.recordingGlow = on; }); });
}

// Runs once at construction and again after each Config change, including those this page made
// itself.
void GeneralSettings::syncConfig()
{
    const AppConfig &config = m_app.config();
    // Shows the folder in use, with a flag that is true when the configuration names none of its
    // own.
    m_storage->setFolder(m_app.storageDirectory(), !config.storageDirectory.has_value());
    follow(m_autoUpdate, config.autoUpdate);
    follow(m_voice, config.voiceProcessing);
    follow(m_pinyin, config.showPinyin);
    follow(m_glow, config.recordingGlow);
    // Enabled only while at least one shortcut differs from the defaults.
    m_resetShortcuts->setEnabled(!(config.shortcuts == ShortcutConfig()));

    // The slider shows a stored 20.7 as 20 without writing 20 back, and is
    // left alone while the user drags it.
    const int position = std::isfinite(config.fontSize)
                           ? int(std::clamp(std::trunc(config.fontSize), double(minFont), double(maxFont)))
                           : minFont;
    // The position was clamped as a double before the cast to int, so a stored 1e300 gives 48
    // instead of an undefined conversion. During a drag only the handle is skipped; label and
    // preview below are still updated.
    if (m_font->value() != position && !m_font->isSliderDown()) {
        const QSignalBlocker blocker(m_font);
        m_font->setValue(position);
    }
    m_fontLabel->setText(fontSizeText(config.fontSize));
    // The preview has wider bounds than the slider, so a stored 60 is previewed at 60. The lower
    // bound of 1 keeps the font size positive, and a non-finite size falls back to 14.
    const double previewSize =
        std::isfinite(config.fontSize) ? std::clamp(config.fontSize, 1.0, 400.0) : double(minFont);
    QFont preview = Theme::serifFont(previewSize);
    m_preview->setFont(preview);
}

// The order of the build calls is the order of the sections on the page. All of them must run
// before the first sync call, because the sync functions use widgets from several sections without
// checking that they exist.
GeneralSettings::GeneralSettings(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter)
{
    setObjectName(QStringLiteral("generalSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    buildStorage(form);
    buildUpdates(form);
    buildContact(form);
    buildAudio(form);
    buildShortcuts(form);
    buildFontSize(form);
    buildPinyin(form);
    buildRecording(form);

    syncConfig();
    syncPhase();
    syncBusy();
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            syncConfig();
        else if (field == AppState::Field::IsBusy)
            syncBusy();
    });
    // The updater is observed separately, since its phase is not part of the configuration.
    observe(&app.updater(), this, [this] { syncPhase(); });
    // No second change of the data root while one is asked about or moves,
    // from this page or any other.
    observe(&AppActivity::of(app), this, [this](AppActivity::Field field) {
        // The lock depends on two sources: these fields and AppState's IsBusy above. Both lead to
        // syncBusy(), which works it out afresh.
        if (field == AppActivity::Field::StorageStage || field == AppActivity::Field::BankImports)
            syncBusy();
        else if (field == AppActivity::Field::MoveProgress)
            syncMoveProgress();
    });
    syncMoveProgress();
}

// An empty result means there is nothing to report, and syncPhase() hides the label for it.
QString GeneralSettings::phaseText(const Updater::Phase &phase)
{
    using Kind = Updater::Phase::Kind;
    switch (phase.kind) {
    case Kind::idle: return {};
    case Kind::checking: return QStringLiteral("检查中…");
    case Kind::downloading: return QStringLiteral("下载中…");
    case Kind::upToDate: return QStringLiteral("已是最新");
    case Kind::failed: return phase.message;
    }
    // Reached only with a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new kind is not handled.
    return {};
}

// A finished or failed check can be repeated; only a running check or download blocks the button.
bool GeneralSettings::canCheck(const Updater::Phase &phase)
{
    return phase.kind != Updater::Phase::Kind::checking && phase.kind != Updater::Phase::Kind::downloading;
}

void GeneralSettings::syncPhase()
{
    const Updater::Phase &phase = m_app.updater().phase();
    const bool failed = phase.kind == Updater::Phase::Kind::failed;
    const QString text = phaseText(phase);
    SettingsForm::tint(m_phase, failed ? Tone::record : Tone::secondary);
    // Outside a failure the empty string removes the tooltip left by an earlier one.
    setPlainToolTip(m_phase, failed ? phase.message : QString());
    // One line at most: a long failure is cut, the whole of it in the tooltip.
    m_phase->setText(m_phase->fontMetrics().elidedText(text.simplified(), Qt::ElideRight, 260));
    m_phase->setVisible(!text.isEmpty());
    m_check->setEnabled(canCheck(phase));
}

void GeneralSettings::syncMoveProgress()
{
    const AppActivity::MoveProgress progress = AppActivity::of(m_app).moveProgress();
    // No total means the entries are not counted yet. A range from 0 to 0 makes QProgressBar show
    // its moving busy bar, and this also resets the bar after an earlier move.
    if (progress.total <= 0) {
        m_migrating->setRange(0, 0);
        m_migrating->setFormat(QStringLiteral("正在迁移…"));
        return;
    }
    // The range goes first because QProgressBar ignores a value above its maximum: with 10 left
    // over from an earlier total, 12 of 40 would be dropped.
    m_migrating->setRange(0, progress.total);
    m_migrating->setValue(progress.done);
    m_migrating->setFormat(QStringLiteral("正在迁移… %1 / %2").arg(progress.done).arg(progress.total));
}

void GeneralSettings::syncBusy()
{
    // The data root cannot move under a take being recorded or saved.
    // One change at a time: not while a question about one is open either,
    // nor while a bank import still writes into the current root.
    const AppActivity &activity = AppActivity::of(m_app);
    const bool importing = activity.isImportingBanks();
    // Any one of the three reasons locks both buttons: a busy app, a bank import, or a storage
    // stage other than idle.
    const bool locked = m_app.isBusy() || importing || activity.storageStage() != AppActivity::StorageStage::idle;
    m_storage->chooseButton()->setEnabled(!locked);
    m_storage->resetButton()->setEnabled(!locked);
    // When a take and an import coincide, the practice note wins; once the take ends, the next
    // call switches to the import note.
    m_busyNote->setText(m_app.isBusy() ? practiceNote : importNote);
    // A storage stage other than idle locks the buttons without a note; the text set above then
    // stays hidden.
    m_busyNote->setVisible(m_app.isBusy() || importing);
}

} // namespace lark
