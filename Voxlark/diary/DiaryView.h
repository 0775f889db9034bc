#pragma once
// The spoken-practice page ("口述练习"): the writing area (mode, notes or
// topic), the recording panel, the result, the control bar of each phase,
// the message line and, after a take, the player of its recording. The page
// shows the session and calls its operations; its own state is the notes
// preview toggle and the topic state, both fresh with every page.
#include "sessions/DiarySession.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;
class ArticleHistoryButton;
class AudioVisualizer;
class DiaryTopics;
class InkLabel;
class PlayerBar;

class DiaryView : public QWidget
{
    Q_OBJECT
public:
    DiaryView(AppState &app, std::shared_ptr<DiarySession> session, QWidget *parent = nullptr);
    ~DiaryView() override;

    // The window title: empty after a take, else "口述练习" with the take's
    // comparison title.
    QString navigationTitle() const;
    // The title of the take once it has a record; empty while writing.
    QString headerTitle() const;
    DiaryTopics &topics() const { return *m_topics; }
    // "历史对比" of the done row; none in the other phases.
    ArticleHistoryButton *historyButton() const { return m_history; }

    // "m:ss / m:ss"; the elapsed seconds never below zero.
    static QString clockText(qint64 elapsedSeconds, int targetSeconds);
    // Whole seconds since the take began (0 before, and never negative).
    static qint64 elapsedSeconds(const std::optional<QDateTime> &startedAt, const QDateTime &now);
    // The label of the done row's last button.
    static QString newPieceLabel(SpeakMode mode);

signals:
    void navigationTitleChanged(const QString &title);

private:
    void rebuildContent();
    void rebuildControls();
    void refreshControls();
    void refreshMessage();
    void refreshPlayer();
    void refreshHeader();
    void refreshBadge();
    void tickClock();
    QWidget *writingArea();
    QWidget *progress(const QString &label);

    AppState &m_app;
    std::shared_ptr<DiarySession> m_session;
    std::unique_ptr<DiaryTopics> m_topics;
    bool m_preview = false;
    DiarySession::Phase m_shownPhase;
    SpeakMode m_shownMode;

    QVBoxLayout *m_column;
    QWidget *m_header;
    QToolButton *m_back;
    InkLabel *m_headerTitle;
    QWidget *m_content = nullptr;
    QWidget *m_controls = nullptr;
    InkLabel *m_message;
    QWidget *m_playerStrip;
    PlayerBar *m_player;
    QWidget *m_badge = nullptr;
    InkLabel *m_badgeLabel = nullptr;
    QString m_title;

    // Controls that follow the session without a rebuild.
    QPushButton *m_start = nullptr;
    QPushButton *m_refresh = nullptr;
    QWidget *m_refreshSpinner = nullptr;
    QLabel *m_clock = nullptr;
    AudioVisualizer *m_meter = nullptr;
    QPushButton *m_analyze = nullptr;
    QPushButton *m_polish = nullptr;
    ArticleHistoryButton *m_history = nullptr;
    QTimer m_clockTimer;
};

} // namespace lark
