#pragma once
// The slow green glow drawn around the window while a take is recording. It
// pulses with a 10-second period that follows the clock (so it does not
// restart when it reappears), fades in and out over 0.6 s, never takes a
// click, and runs its frame timer only while shown.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lark {

class BreathingBorder : public QWidget {
    Q_OBJECT
public:
    explicit BreathingBorder(QWidget *parent = nullptr);

    // Fades the border in (true) or out (false); hidden once faded out.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The fade level now, 0 (gone) to 1 (fully shown).
    double fade() const { return m_fade; }
    bool isAnimating() const { return m_timer.isActive(); }

    // The pulse level at `seconds` since 1 January 2001: 0 to 1 and back
    // over 10 seconds.
    static double pulse(double seconds);
    // The glow's stroke width (10 to 20) and the whole border's opacity
    // (0.18 to 0.48) at a pulse level.
    static double strokeWidth(double pulse) { return 10 + 10 * pulse; }
    static double opacity(double pulse) { return 0.18 + 0.3 * pulse; }
    static constexpr double fadeSeconds = 0.6;

    // The clock the pulse and the fade run on; tests set their own.
    void setClock(std::function<double()> secondsSince2001) { m_clock = std::move(secondsSince2001); }
    // One frame: advances the fade and repaints the border band.
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double now() const;

    bool m_active = false;
    double m_fade = 0;
    double m_fadeFrom = 0;
    double m_fadeStart = 0;
    std::function<double()> m_clock;
    QTimer m_timer;
};

} // namespace lark
