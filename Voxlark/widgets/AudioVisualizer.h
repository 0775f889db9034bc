#pragma once
// A small animated bar meter: the live microphone level beside the record
// controls, and the ripple of a playing player bar. Two sine waves travel
// along the bars, scaled by the level, so a steady level still looks alive;
// the middle bars stand taller than the outer ones. At rest the bars are
// dots or short pills and the meter is dimmed.
//
// The frame timer runs only while the meter is shown and active (or fading
// between active and rest), at most 30 frames a second; the level is read on
// that timer, so a caller may set it as often as it likes.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace lark {

class AnimationClock;

class AudioVisualizer : public QWidget {
    Q_OBJECT
public:
    explicit AudioVisualizer(QWidget *parent = nullptr);

    // Absent: a fixed moderate level (the player's ripple).
    void setLevel(std::optional<float> level);
    std::optional<float> level() const { return m_level; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setBarCount(int count);
    int barCount() const { return m_barCount; }
    void setTint(const QColor &tint);
    QColor tint() const { return m_tint; }
    // The clock frames are drawn from; it must outlive the meter.
    void setClock(const AnimationClock *clock);

    // Whether the frame timer runs.
    bool isAnimating() const { return m_timer.isActive(); }
    // One frame: repaints and stops the timer once nothing moves. The timer
    // calls it; tests call it after moving a manual clock.
    void tick();
    // The whole meter's opacity now: 1 active, 0.35 at rest, eased between.
    double opacity() const;

    // How far the bars rise: 0 at rest, 0.88 × the level (clamped to 0 ... 1,
    // a negative or NaN level counts as 0), 0.616 without a level.
    static double strength(std::optional<float> level, bool active);
    // The bars of one frame at time t (seconds) in a canvas of `size`.
    static QList<QRectF> bars(const QSizeF &size, double t, double strength, int barCount);

    static constexpr double restOpacity = 0.35;
    static constexpr double fadeSeconds = 0.25;
    static constexpr int frameIntervalMs = 34;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();
    bool fading() const;

    std::optional<float> m_level;
    bool m_active = false;
    int m_barCount = 12;
    QColor m_tint;
    const AnimationClock *m_clock;
    QTimer m_timer;
    // The fade between rest and active opacity.
    double m_fadeFrom = restOpacity;
    double m_fadeTo = restOpacity;
    double m_fadeStart = -1e9;
};

} // namespace lark
