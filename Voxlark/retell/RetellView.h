#pragma once
// The page of the retell module ("复述练习"): the source chooser while
// choosing, otherwise the practice layout (sample strip, title and mode,
// the content of the phase, the counter or structure hint of a take, and
// the control bar), the session's message line and, after a take, the
// player of its recording. The page presents the session and forwards the
// learner's choices; it holds only the source toggle, the sample player and
// the chooser's tab and typed text.
#include "sessions/RetellSession.h"
#include "state/RetellSource.h"
#include "widgets/ConfettiLayer.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class AudioPlayback;
class CapsuleLabel;
class InkLabel;
class PlayerBar;
class PracticePageFrame;
class RetellChooser;
class RetellControlBar;
class RetellGuideLoaderView;
class RetellLivePanel;
class RetellResult;
class RetellSession;
class SamplePlayer;
class SegmentedPicker;

class RetellView : public QWidget {
    Q_OBJECT

public:
    RetellView(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent = nullptr);
    ~RetellView() override;

    bool showSource() const { return m_showSource; }
    void setShowSource(bool shown);
    AudioPlayback &sample() { return *m_sample; }

    // The window title: "复述练习", "复述练习 - <title>" during a take, or
    // empty while the toolbar names the passage.
    QString navigationTitle() const;
    // The toolbar's leading item (back button and "- <title>"), or null.
    QWidget *toolbarLeading() const;

    RetellChooser *chooser() const { return m_chooser; }
    QWidget *practice() const { return m_practice; }
    RetellControlBar *controls() const { return m_controls; }
    SegmentedPicker *modePicker() const { return m_modePicker; }
    InkLabel *messageLine() const;
    QWidget *playerStrip() const;
    QWidget *sampleStrip() const { return m_sampleStrip; }
    QWidget *content() const { return m_content; }
    QWidget *briefCounter() const { return m_briefCounter; }
    QWidget *structureHint() const { return m_structureHint; }
    CapsuleLabel *modeBadge() const { return m_badge; }

signals:
    void showSourceChanged(bool shown);
    void navigationTitleChanged(const QString &title);

private:
    void buildFrame();
    // The practice page; the rows below the sample strip go into its body.
    QWidget *buildPractice();
    void buildTitleRow(QWidget *body);
    void buildModePicker(QWidget *body);
    void buildContent(QWidget *body);
    void buildBriefCounter(QWidget *body);
    void buildStructureHint(QWidget *body);
    void buildPlayer();
    void onSessionChanged(RetellSession::Field field);
    void refreshPhase();
    void refreshTitle();
    void refreshMessage();
    void refreshPlayerStrip();
    void refreshSampleStrip();
    void refreshTitleRow();
    void refreshCounter();
    void rebuildContent();
    QWidget *sourceText(QWidget *parent) const;

    AppState &m_app;
    std::shared_ptr<RetellSession> m_session;
    bool m_showSource = false;
    AudioPlayback *m_sample;
    std::optional<RetellSource> m_lastSource;
    QString m_title;
    // The text size the content was built with.
    double m_fontSize = 0;

    QStackedWidget *m_main;
    RetellChooser *m_chooser;
    QWidget *m_practice;
    QVBoxLayout *m_practiceLayout;
    QWidget *m_sampleStrip;
    SamplePlayer *m_samplePlayer = nullptr;
    QWidget *m_titleRow;
    InkLabel *m_titleText;
    CapsuleLabel *m_badge;
    SegmentedPicker *m_modePicker;
    QWidget *m_content;
    CelebrationMemory m_celebration;
    QWidget *m_briefCounter;
    InkLabel *m_briefRemaining;
    InkLabel *m_briefRatio;
    QWidget *m_structureHint;
    RetellControlBar *m_controls;
    PracticePageFrame *m_frame;
    PlayerBar *m_player = nullptr;
};

} // namespace lark
