#pragma once
// The "通用" page: data folder, updates, contact, audio, recording shortcuts,
// reading font size, pinyin and the recording glow. Every control writes the
// configuration from user edits only and follows changes made elsewhere.
#include "update/Updater.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace lark {

class AppState;
class PathRow;
class Presenter;
class StorageChange;
class SettingsForm;
class ShortcutRecorder;

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    // Dialogs of the page (folder, migration, update check) go through
    // `presenter`, the window's own.
    GeneralSettings(AppState &app, Presenter &presenter, QWidget *parent = nullptr);

    PathRow *storageRow() const { return m_storage; }
    StorageChange *storageChange() const { return m_change; }

    // The size label: whole points, the fraction dropped.
    static QString fontSizeText(double size);
    // What the update row shows for a phase (empty: nothing), and whether
    // "检查更新" can be pressed in it.
    static QString phaseText(const Updater::Phase &phase);
    static bool canCheck(const Updater::Phase &phase);

private:
    void buildStorage(SettingsForm *form);
    void buildUpdates(SettingsForm *form);
    void buildContact(SettingsForm *form);
    void buildAudio(SettingsForm *form);
    void buildShortcuts(SettingsForm *form);
    void buildFontSize(SettingsForm *form);
    void buildPinyin(SettingsForm *form);
    void buildRecording(SettingsForm *form);
    void syncConfig();
    void syncPhase();
    void syncBusy();
    void syncMoveProgress();

    AppState &m_app;
    Presenter &m_presenter;
    PathRow *m_storage;
    StorageChange *m_change;
    QProgressBar *m_migrating;
    QLabel *m_busyNote;
    QCheckBox *m_autoUpdate;
    QLabel *m_phase;
    QPushButton *m_check;
    QCheckBox *m_voice;
    ShortcutRecorder *m_record;
    ShortcutRecorder *m_cancel;
    QPushButton *m_resetShortcuts;
    QSlider *m_font;
    QLabel *m_fontLabel;
    QLabel *m_preview;
    QCheckBox *m_pinyin;
    QCheckBox *m_glow;
};

} // namespace lark
