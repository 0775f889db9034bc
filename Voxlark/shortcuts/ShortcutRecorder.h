#pragma once
// Captures the next key press into a stored shortcut: the general settings
// show one for each recording action. A click starts recording; while it
// records, every key press of the application belongs to it (Ctrl+1 does not
// reach the "前往" menu meanwhile). A key with a modifier is taken as it is;
// Esc alone cancels, Backspace alone clears; any other recordable key is
// taken. A key that cannot be recorded, or one a menu owns, leaves it
// waiting. Clicking again, or the recorder going away, stops recording.
#include "config/KeyShortcut.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QKeyEvent;

namespace lark {

class AppState;

class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    const KeyShortcut &shortcut() const { return m_shortcut; }
    // Shows a value from the configuration; never announces it.
    void setShortcut(const KeyShortcut &shortcut);
    bool isRecording() const { return m_recording; }

    void start();
    void stop();

    // Edits one shortcut of the application's configuration: shows it,
    // follows changes made elsewhere ("恢复默认") and saves each recorded or
    // cleared shortcut as one assignment of the configuration.
    void bind(AppState &app, KeyShortcut ShortcutConfig::*action);

    // What the recorder makes of one key press while recording: the new
    // value, and whether recording goes on (the key was refused).
    struct Outcome {
        KeyShortcut shortcut;
        bool keepRecording = false;
        bool menuOwned = false;
    };
    static Outcome decide(const KeyShortcut &current, const std::optional<KeyShortcut> &pressed);

    static QString prompt();

signals:
    // The user recorded or cleared a shortcut.
    void shortcutEdited(const lark::KeyShortcut &shortcut);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void keyPressed(const QKeyEvent &event);
    void store(const KeyShortcut &shortcut);
    void refresh();

    KeyShortcut m_shortcut;
    bool m_recording = false;
    QPushButton *m_button;
    QToolButton *m_clear;
    QLabel *m_note;
};

} // namespace lark
