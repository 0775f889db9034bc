#pragma once
// The time the animated widgets draw from. The system clock counts seconds
// since 1 January 2001 UTC, so the level meter's waves have the phase they
// would have anywhere; tests and the screenshot program use a manual clock
// and draw any frame they like.
namespace lark {

class AnimationClock {
public:
    virtual ~AnimationClock() = default;
    // Seconds; only differences and the wave phase matter.
    virtual double now() const = 0;

    // The wall clock, shared by every widget that is given no other.
    static const AnimationClock &system();
};

class ManualClock : public AnimationClock {
public:
    explicit ManualClock(double start = 0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

} // namespace lark
