#pragma once
// The frame every practice page sits in, top to bottom: a header with the way
// back ("‹ 每日朗诵" and "- <title>", room for a page's own controls on the
// right), the page's own content, the session's message line and, for pages
// that keep a take's recording, the player of that recording behind a rule.
// The page fills the content and says what each part shows; the frame keeps
// the parts looking alike on every page.
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AudioPlayback;
class InkLabel;
class PlayerBar;

class PracticePageFrame : public QWidget {
    Q_OBJECT
public:
    // What differs between the pages.
    struct Look {
        Look(const QString &text, const QString &toolTip) : backText(text), backToolTip(toolTip) {}

        QString backText;
        QString backToolTip;
        // Space under the header row: a row with controls on its right
        // needs room below them.
        int headerBottomMargin = 0;
        // Centred under the content, or a left-aligned paragraph that can be
        // selected with the keyboard too.
        bool paragraphMessage = false;
        // The rule above the player: the quiet theme tone, or the text colour.
        bool quietPlayerRule = true;
    };

    explicit PracticePageFrame(const Look &look, QWidget *parent = nullptr);

    QWidget *header() const { return m_header; }
    // The back button and the title beside it.
    QWidget *backItem() const { return m_backItem; }
    QToolButton *backButton() const { return m_backButton; }
    InkLabel *backTitle() const { return m_backTitle; }
    // Shown as "- <title>", cut to one line.
    void setBackTitle(const QString &title);
    // A control right of the back item, in the order added.
    void addHeaderControl(QWidget *control);

    // Where the page puts its content; the frame gives it all spare height.
    QVBoxLayout *body() const { return m_body; }

    InkLabel *messageLine() const { return m_message; }
    // Shown only while there is a message.
    void setMessage(const std::optional<QString> &message);

    // The player strip under the message line, made on the first call.
    PlayerBar *addPlayer(AudioPlayback &playback, bool spaceKey);
    QWidget *playerStrip() const { return m_playerStrip; }
    PlayerBar *player() const { return m_player; }
    // Shows the player with a finished take's file, or hides it and unloads
    // it (a file still being written must not be loaded).
    void setRecording(const std::optional<QString> &audioFile);

signals:
    void backClicked();

private:
    Look m_look;
    QVBoxLayout *m_column;
    QWidget *m_header;
    QHBoxLayout *m_headerRow;
    QWidget *m_backItem;
    QToolButton *m_backButton;
    InkLabel *m_backTitle;
    QVBoxLayout *m_body;
    InkLabel *m_message;
    QWidget *m_playerStrip = nullptr;
    PlayerBar *m_player = nullptr;
};

} // namespace lark
