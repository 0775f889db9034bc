#pragma once
// The settings page of one practice module ("每日朗诵", "复述练习",
// "口述练习"): the speech model and the recogniser's decoding and sentence
// break, the target length, for read aloud the scoring engine and its CTC
// model, for the two graded modules the grading profile and prompt, and on the
// spoken-practice page the polishing settings. Every control writes the
// configuration at once; the page follows the configuration and the installed
// models in place, so models downloaded or deleted elsewhere come and go in
// its pickers while it is open.
#include "config/ModuleConfig.h"
#include "config/ModuleKind.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QFormLayout;
class QLabel;

namespace lark {

class AppState;
class LabelStepper;
class PromptBlock;
class SettingsForm;
class SettingsPicker;

class ModuleSettings : public QWidget {
    Q_OBJECT
public:
    ModuleSettings(AppState &app, ModuleKind module, QWidget *parent = nullptr);

    ModuleKind module() const { return m_module; }

    // Section "语音识别".
    QComboBox *asrPicker() const;
    QComboBox *decodingPicker() const;
    LabelStepper *silenceStepper() const { return m_silence; }
    LabelStepper *durationStepper() const { return m_duration; }
    // Read aloud only (null elsewhere): no installed model can stream.
    QLabel *streamingWarning() const { return m_streamingWarning; }
    // Section "打分方式", read aloud only (null elsewhere).
    QComboBox *scoringPicker() const;
    QComboBox *ctcPicker() const;
    QLabel *ctcWarning() const { return m_ctcWarning; }
    // Section "全文润色", spoken practice only (null elsewhere).
    QComboBox *polishProfilePicker() const;
    PromptBlock *polishPrompt() const { return m_polishPrompt; }
    // Section "LLM 打分", retell and spoken practice (null on read aloud).
    QComboBox *gradingProfilePicker() const;
    PromptBlock *gradingPrompt() const { return m_gradingPrompt; }

private:
    void addRecognition(SettingsForm *form);
    void addScoring(SettingsForm *form);
    void addPolish(SettingsForm *form);
    void addGrading(SettingsForm *form);
    // Writes the module's entry, changed by `change`, through the state.
    void editModule(const std::function<void(ModuleConfig &)> &change);
    void sync();
    void syncRecognition(const ModuleConfig &entry);
    void syncScoring();
    void syncPolish();
    void syncGrading(const ModuleConfig &entry);

    AppState &m_app;
    const ModuleKind m_module;

    QFormLayout *m_recognitionRows = nullptr;
    SettingsPicker *m_asr = nullptr;
    QLabel *m_streamingWarning = nullptr;
    SettingsPicker *m_decoding = nullptr;
    LabelStepper *m_silence = nullptr;
    LabelStepper *m_duration = nullptr;

    QFormLayout *m_scoringRows = nullptr;
    SettingsPicker *m_scoring = nullptr;
    SettingsPicker *m_ctc = nullptr;
    QLabel *m_ctcWarning = nullptr;

    SettingsPicker *m_polishProfile = nullptr;
    PromptBlock *m_polishPrompt = nullptr;

    QFormLayout *m_gradingRows = nullptr;
    SettingsPicker *m_gradingProfile = nullptr;
    PromptBlock *m_gradingPrompt = nullptr;
};

} // namespace lark
