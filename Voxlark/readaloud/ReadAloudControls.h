#pragma once
// The control bar of the read-aloud reader, by the session's phase: start
// reading or reciting; the clock, the level meter, give up and stop while
// recording; progress while the model loads and while the take is scored;
// and, after a scored take, read again, another passage, the next passage of
// the same bank, the passage's history and "继续复述". Every action is the session's; the bar only
// stops the page's sample before a take starts, so the sample never plays
// into the microphone, and the recording before the next bank passage, so
// it never plays on without a control into the next take.
#include "content/PassageCandidate.h"
#include "sessions/ReadAloudSession.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace lark {

class AppShortcut;
class AppState;
class ArticleHistoryButton;
class AudioPlayback;
class AudioVisualizer;
class InkLabel;
class ReadAloudSession;

class ReadAloudControls : public QWidget {
    Q_OBJECT
public:
    ReadAloudControls(AppState &app, std::shared_ptr<ReadAloudSession> session, AudioPlayback &sample,
                      QWidget *parent = nullptr);

    // "m:ss" for a time since the take began: whole seconds, truncated; a
    // negative time (a clock stepped back) reads 0:00.
    static QString elapsed(qint64 milliseconds);
    // The clock's time now: measured on a monotonic clock from the moment the
    // take was seen to start, plus how long it had run by then.
    qint64 elapsedMilliseconds() const;
    // Redraws the clock (the timer calls it every 0.5 s while recording).
    void tick();

    // Texts of the visible buttons of the current row, left to right.
    QStringList visibleButtons() const;
    QPushButton *button(const QString &objectName) const;
    AppShortcut *recordShortcut() const { return m_startShortcut; }
    AppShortcut *reciteShortcut() const { return m_reciteShortcut; }
    AppShortcut *stopShortcut() const { return m_stopShortcut; }
    AppShortcut *cancelShortcut() const { return m_cancelShortcut; }
    QString clockText() const;
    QString progressText() const;
    AudioVisualizer *meter() const { return m_meter; }
    // "历史对比" of the ready row and of the done row; both carry the selected
    // passage's article key (empty, and so hidden, with none selected).
    ArticleHistoryButton *readyHistory() const { return m_readyHistory; }
    ArticleHistoryButton *doneHistory() const { return m_doneHistory; }

private:
    void buildReadyRow();
    void buildProgressRow();
    void buildRecordingRow();
    void buildDoneRow();
    void onSession(ReadAloudSession::Field field);
    void refresh();
    void startTake(bool recite);
    void refreshStartKeys();
    void restartClock();
    void refreshNext();
    void refreshHistoryKey();

    AppState &m_app;
    std::shared_ptr<ReadAloudSession> m_session;
    AudioPlayback &m_sample;
    QStackedWidget *m_rows;
    QWidget *m_empty;
    QWidget *m_ready;
    QWidget *m_progress;
    QWidget *m_recording;
    QWidget *m_done;
    QLabel *m_progressText;
    QPushButton *m_startRead;
    QPushButton *m_stop;
    QPushButton *m_next;
    ArticleHistoryButton *m_readyHistory;
    ArticleHistoryButton *m_doneHistory;
    AppShortcut *m_startShortcut;
    AppShortcut *m_reciteShortcut;
    AppShortcut *m_stopShortcut;
    AppShortcut *m_cancelShortcut;
    InkLabel *m_clock;
    AudioVisualizer *m_meter;
    QTimer m_clockTimer;
    QElapsedTimer m_monotonic;
    qint64 m_offsetMs = 0;
    std::optional<PassageCandidate> m_nextCandidate;
};

} // namespace lark
