#pragma once
// The controls at the foot of the spoken-practice page, one row per phase:
// start (and, on topics, drawing or refreshing them) while writing; the
// clock, the level meter, give up and stop while recording; the follow-ups
// of a finished take. Every press goes to the session; the row is rebuilt
// when the phase or the mode changes and follows the session otherwise.
#include "config/SpeakMode.h"
#include "sessions/DiarySession.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lark {

class AppState;
class ArticleHistoryButton;
class AudioVisualizer;
class DiaryTopics;

class DiaryControlBar : public QWidget {
    Q_OBJECT
public:
    DiaryControlBar(AppState &app, std::shared_ptr<DiarySession> session, DiaryTopics &topics,
                    QWidget *parent = nullptr);

    // "历史对比" of the done row; none in the other phases.
    ArticleHistoryButton *historyButton() const { return m_history; }

    // "m:ss / m:ss"; the elapsed seconds never below zero.
    static QString clockText(qint64 elapsedSeconds, int targetSeconds);
    // Whole seconds since the take began (0 before, and never negative).
    static qint64 elapsedSeconds(const std::optional<QDateTime> &startedAt, const QDateTime &now);
    // The label of the done row's last button.
    static QString newPieceLabel(SpeakMode mode);

private:
    void rebuild();
    void refresh();
    void tickClock();

    AppState &m_app;
    std::shared_ptr<DiarySession> m_session;
    DiaryTopics &m_topics;
    DiarySession::Phase m_shownPhase;
    SpeakMode m_shownMode;
    QHBoxLayout *m_row;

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
