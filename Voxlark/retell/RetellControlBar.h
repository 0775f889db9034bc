#pragma once
// The controls at the foot of the retell practice page, one row per phase.
// It forwards every press to the session (or flips the page's source
// toggle) and keeps nothing of its own.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QPushButton;

namespace lark {

class AppShortcut;
class AppState;
class ArticleHistoryButton;
class AudioPlayback;
class AudioVisualizer;
class InkLabel;
class RetellSession;
class RetellView;

class RetellControlBar : public QWidget {
    Q_OBJECT

public:
    RetellControlBar(AppState &app, std::shared_ptr<RetellSession> session, RetellView &page,
                     QWidget *parent = nullptr);

    // The visible buttons' texts, left to right.
    QStringList buttonTexts() const;
    QPushButton *button(const QString &objectName) const;
    InkLabel *clock() const { return m_clock; }
    // Re-reads the clock against `now` (the timer passes the current time).
    void tick(const QDateTime &now);
    AppShortcut *recordShortcut() const { return m_recordShortcut; }
    // "历史对比" of the ready or done row while the session has a passage.
    ArticleHistoryButton *historyButton() const { return m_history; }

private:
    void rebuild();
    void refreshEnabled();
    QPushButton *addButton(const QString &name, const QString &text, const QString &symbol = QString());
    void addSourceToggle();
    void addHistoryButton();

    AppState &m_app;
    std::shared_ptr<RetellSession> m_session;
    RetellView &m_page;
    QHBoxLayout *m_row;
    QTimer m_timer;
    InkLabel *m_clock = nullptr;
    AudioVisualizer *m_meter = nullptr;
    AppShortcut *m_recordShortcut = nullptr;
    ArticleHistoryButton *m_history = nullptr;
    bool m_recordingAvailable = false;
};

} // namespace lark
