#pragma once
// A short burst of coloured paper over a result: the result pages lay it
// over their page and point it at the score summary, and change its trigger
// when a result deserves a celebration. 0.9 s after a new non-zero trigger,
// eight colours of pieces are thrown upwards from the summary's centre, 35 %
// down from its top, for 0.3 s; they tumble, fall and fade within 2.2 s.
//
// The layer covers its host so that pieces may fly above the summary, never
// takes a click, and is hidden (and its timer stopped) whenever no piece is
// in the air. With reduced motion there is no burst at all.
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace lark {

class AnimationClock;

// One piece of paper, as thrown.
struct ConfettiPiece {
    QColor colour;
    double birth = 0; // seconds after the burst began
    QPointF velocity; // points per second, y downwards
    double spin = 0;  // radians per second
    double scale = 1;
};

// Where a piece is at one moment.
struct ConfettiPose {
    QPointF position; // relative to the emitter point
    double angle = 0; // radians
    double alpha = 1;
    double scale = 1;
};

class ConfettiLayer : public QWidget {
    Q_OBJECT
public:
    // Covers `host` (a page) and emits from `host` itself until an anchor is set.
    explicit ConfettiLayer(QWidget *host);

    // The widget the pieces spring from (the score summary), inside the host.
    void setAnchor(QWidget *anchor);
    // 0 means no burst; a burst follows each change to a new non-zero value.
    void setTrigger(qint64 trigger);
    // Takes `trigger` as seen without a burst, so that setting it starts
    // none: a layer made anew for a result already celebrated (the same
    // total again after a re-evaluation).
    void setSeen(qint64 trigger) { m_last = trigger; }
    qint64 trigger() const { return m_last; }
    void setClock(const AnimationClock *clock);
    // Seeds the pieces' spread, so a test or a screenshot sees the same burst.
    void setSeed(quint32 seed) { m_seed = seed; }

    // A burst is waiting for its start or pieces are in the air.
    bool isRunning() const { return m_timer.isActive(); }
    bool burstPending() const { return m_burstAt.has_value(); }
    // The pieces of the running burst (empty before it starts).
    const std::vector<ConfettiPiece> &pieces() const { return m_pieces; }
    // Seconds since the running burst began (negative while it waits).
    double elapsed() const;
    // Where the pieces spring from, in the layer's coordinates.
    QPointF emitterPoint() const;

    // One step: starts a due burst, repaints, and stops and hides the layer
    // once the last piece is gone. The timer calls it.
    void tick();

    // Whether a trigger value after `last` asks for a burst.
    static bool startsBurst(qint64 last, qint64 trigger);
    // The pieces of one burst, their spread drawn from `seed`.
    static std::vector<ConfettiPiece> makePieces(quint32 seed, bool dark);
    // A piece at `t` seconds after the burst began; absent before its birth
    // and after its life (or once it has faded out).
    static std::optional<ConfettiPose> pose(const ConfettiPiece &piece, double t);
    // The eight colours, red to pink.
    static QList<QColor> colours(bool dark);

    static constexpr double delaySeconds = 0.9;
    static constexpr double emitSeconds = 0.3;
    static constexpr double lifetimeSeconds = 2.2;
    static constexpr double birthRate = 16;
    static constexpr double speed = 520;
    static constexpr double speedRange = 200;
    static constexpr double gravity = 1200;
    static constexpr double fadePerSecond = 0.45;
    static constexpr QSizeF pieceSize{14, 8};
    static constexpr int frameIntervalMs = 16;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followHost();
    void schedule();
    void finish();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_anchor;
    qint64 m_last = 0;
    quint32 m_seed = 0;
    quint32 m_bursts = 0;
    const AnimationClock *m_clock;
    QTimer m_timer;
    std::optional<double> m_burstAt;
    bool m_started = false;
    std::vector<ConfettiPiece> m_pieces;
};

// What a result page remembers of the celebration on the result it showed
// last. The page builds a new result each time it shows one (after a
// re-evaluation it has passed through the scoring phase), and a new layer
// would burst again for the same total; handed what the last one saw, it
// bursts only for a different total.
class CelebrationMemory {
public:
    // Before the shown result goes: what its layer saw last.
    void keep()
    {
        if (m_layer)
            m_trigger = m_layer->trigger();
    }
    // The trigger a new result of `record` takes as seen (0 for another
    // record), then follows that result's layer.
    qint64 seenFor(const QString &record)
    {
        if (record != m_record) {
            m_record = record;
            m_trigger = 0;
        }
        return m_trigger;
    }
    void follow(ConfettiLayer *layer) { m_layer = layer; }
    // The page has moved on to another take: its result is new.
    void forget()
    {
        m_record.clear();
        m_trigger = 0;
        m_layer = nullptr;
    }

private:
    QString m_record;
    qint64 m_trigger = 0;
    QPointer<ConfettiLayer> m_layer;
};

} // namespace lark
