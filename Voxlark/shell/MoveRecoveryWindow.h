#pragma once
// The window a start shows while it finishes a move of the data root that
// the last run left unfinished: where the data goes, how far the move is,
// and, once the learner has asked to quit, what quitting now does. It only
// shows; the move runs off the GUI thread (Startup). Closing it or Ctrl+Q
// asks to quit, as in the main window while data moves.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace lark {

class MoveRecoveryWindow : public QWidget {
    Q_OBJECT
public:
    // `target`: the folder the data moves to (plain text).
    explicit MoveRecoveryWindow(const QString &target, QWidget *parent = nullptr);

    static inline const QString heading = QStringLiteral("正在完成上次的迁移");

    // Entries handled of all there are (total 0: not counted yet).
    void setProgress(int done, int total);
    // What quitting does now: nothing asked yet, quit once the move is done,
    // or the move stops after the entry in hand.
    enum class Quit { notAsked, afterMove, stopping };
    void setQuit(Quit quit);

    QProgressBar *progressBar() const { return m_bar; }
    QLabel *countLabel() const { return m_count; }
    QLabel *quitLabel() const { return m_quit; }

signals:
    // Closing the window or Ctrl+Q.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshQuit();

    QProgressBar *m_bar = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_quit = nullptr;
    int m_done = 0;
    int m_total = 0;
    Quit m_quitState = Quit::notAsked;
};

} // namespace lark
