#pragma once
// The playback strip of the result pages and the history detail: play/pause
// (also the space key, when the page gives it to this bar), a small ripple
// meter, elapsed time, a seek slider, total time and a speed menu, all
// driving one AudioPlayback that the page or session owns. The bar keeps no
// state of its own: everything shown comes from the player.
//
// Docked, the bar spans the bottom of its page on the bar background;
// floating, its controls sit on a light rounded backdrop at most 520 wide,
// centred in whatever width the bar is given.
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLayout;
class QMenu;
class QSlider;
class QToolButton;

namespace lark {

class AudioPlayback;
class AudioVisualizer;
class SpaceShortcut;

class PlayerBar : public QWidget {
    Q_OBJECT
public:
    PlayerBar(AudioPlayback &playback, QUrl url, bool spaceKey, bool docked, QWidget *parent = nullptr);

    // The audio to play; empty plays (and shows) whatever the player holds.
    // A new address is loaded at once, without starting it.
    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }
    void setSpaceKey(bool spaceKey);
    bool spaceKey() const;
    void setDocked(bool docked);
    bool isDocked() const { return m_docked; }
    // A line of the caller's own (a refused address), shown under the bar
    // while the player has no error of its own.
    void setMessage(const QString &message);

    // Seconds as minutes and seconds, "%d:%02d" (an hour and five seconds is
    // 60:05); a time that is not a finite, non-negative number shows 0:00.
    static QString format(double seconds);
    // "1×", "2×", "0.75×", "1.25×".
    static QString rateLabel(float rate);
    // The speed menu's choices, in order.
    static const QList<float> &speeds();

    // The height of the bar without its message line.
    int controlsHeight() const;

    static constexpr int floatingMaxWidth = 520;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUpSpeedMenu();
    void arrangeStrip();
    void onPlaying();
    void onTime();
    void onDuration();
    void onError();
    void onRate();
    void seekTo(int milliseconds);
    void applyLook();

    QPointer<AudioPlayback> m_playback;
    QUrl m_url;
    bool m_docked;
    QString m_message;
    QWidget *m_strip;
    QLayout *m_controls = nullptr;
    QToolButton *m_play;
    AudioVisualizer *m_meter;
    QLabel *m_elapsed;
    QSlider *m_slider;
    QLabel *m_total;
    QToolButton *m_speed;
    QMenu *m_speedMenu;
    QLabel *m_error;
    SpaceShortcut *m_space;
};

} // namespace lark
