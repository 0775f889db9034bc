#pragma once
// The spoken-practice page ("口述练习"): the writing area (mode, notes or
// topic), the recording panel, the result, the control bar of each phase,
// the message line and, after a take, the player of its recording. The page
// shows the session and calls its operations; its own state is the notes
// preview toggle and the topic state, both fresh with every page.
#include "sessions/DiarySession.h"
#include "widgets/ConfettiLayer.h"

#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace lark {

class AppState;
class ArticleHistoryButton;
class DiaryControlBar;
class DiaryTopics;
class InkLabel;
class PracticePageFrame;

class DiaryView : public QWidget {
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
    DiaryControlBar *controls() const { return m_controls; }
    // "历史对比" of the done row; none in the other phases.
    ArticleHistoryButton *historyButton() const;

signals:
    void navigationTitleChanged(const QString &title);

private:
    void onSession(DiarySession::Field field);
    void rebuildContent();
    void refreshMessage();
    void refreshPlayer();
    void refreshHeader();
    void refreshBadge();
    QWidget *writingArea();
    QWidget *progress(const QString &label);

    AppState &m_app;
    std::shared_ptr<DiarySession> m_session;
    std::unique_ptr<DiaryTopics> m_topics;
    bool m_preview = false;
    DiarySession::Phase m_shownPhase;
    SpeakMode m_shownMode;

    PracticePageFrame *m_frame;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    DiaryControlBar *m_controls;
    QWidget *m_badge = nullptr;
    InkLabel *m_badgeLabel = nullptr;
    QString m_title;
    CelebrationMemory m_celebration;
};

} // namespace lark
