#pragma once
// A score that counts up to its value: when the label appears and whenever
// the value changes, it starts from 10 (or 0 for values up to 10) and eases
// out to the value over 0.9 s, showing whole numbers only. With reduced
// motion the value shows at once. The caller styles it (font, score colour).
//
// The frame timer runs only while the count moves.
#include <QLabel>
#include <QTimer>

namespace lark {

class AnimationClock;

class CountUpLabel : public QLabel {
    Q_OBJECT
public:
    explicit CountUpLabel(QWidget *parent = nullptr);

    double target() const { return m_target; }
    // Starts a new count when the value differs from the current target.
    void setTarget(double target);
    // The number now displayed (before rounding).
    double shown() const { return m_shown; }
    // The clock the count runs on; it must outlive the label.
    void setClock(const AnimationClock *clock);

    // Starts a count to the target: the first step at once, the eased run
    // from the next turn of the event loop. Showing the label calls it.
    void run();
    bool isAnimating() const { return m_timer.isActive() || m_startPending; }
    // One frame of the count; the timer calls it.
    void tick();

    // Where a count to `target` starts.
    static double startValue(double target);
    // The whole number written for a value: halves round away from zero; a
    // value that is not a finite number shows as a dash.
    static QString numberText(double value);

    static constexpr double durationSeconds = 0.9;
    static constexpr int frameIntervalMs = 16;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void beginEasing();
    void setShown(double value);

    double m_target = 0;
    double m_shown = 0;
    double m_from = 0;
    double m_startTime = 0;
    bool m_startPending = false;
    const AnimationClock *m_clock;
    QTimer m_timer;
};

} // namespace lark
