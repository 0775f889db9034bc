/*
 * Times, creates and paints a burst of paper pieces. A new trigger makes schedule() set m_burstAt
 * in the future and start a single-shot timer; tick() then creates the pieces, shows the layer and
 * switches to a repeating timer until finish() clears it all. m_burstAt is the zero point of the
 * burst, and paintEvent() computes each pose afresh from the time since then, so late or dropped
 * frames do not slow the flight.
 */
#include "widgets/ConfettiLayer.h"

#include "widgets/AnimationClock.h"
#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace lark {

ConfettiLayer::ConfettiLayer(QWidget *host) : QWidget(host), m_host(host), m_clock(&AnimationClock::system())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_timer, &QTimer::timeout, this, &ConfettiLayer::tick);
    if (host)
        host->installEventFilter(this);
    followHost();
    // Hidden until a burst flies, so an idle layer costs nothing.
    hide();
}

void ConfettiLayer::setAnchor(QWidget *anchor)
{
    m_anchor = anchor;
}

void ConfettiLayer::setClock(const AnimationClock *clock)
{
    // The clock is borrowed and has to outlive its use here. m_burstAt is a time on the clock that
    // was set when the burst was scheduled.
    m_clock = clock ? clock : &AnimationClock::system();
}

bool ConfettiLayer::startsBurst(qint64 last, qint64 trigger)
{
    return trigger != 0 && trigger != last;
}

void ConfettiLayer::setTrigger(qint64 trigger)
{
    // Compare before m_last is overwritten. 0 to 85 bursts and 85 to 85 does not; going back to 0
    // re-arms the layer, so a later 85 bursts again.
    const bool burst = startsBurst(m_last, trigger);
    m_last = trigger;
    // With reduced motion the new trigger is remembered and nothing flies.
    if (burst && !Motion::reduced())
        schedule();
}

void ConfettiLayer::schedule()
{
    // A burst still waiting or flying is dropped and the wait starts over; elapsed() now counts up
    // from -0.9.
    m_burstAt = m_clock->now() + delaySeconds;
    m_started = false;
    m_pieces.clear();
    hide();
    m_timer.setSingleShot(true);
    m_timer.start(int(delaySeconds * 1000));
}

double ConfettiLayer::elapsed() const
{
    return m_burstAt ? m_clock->now() - *m_burstAt : 0;
}

QPointF ConfettiLayer::emitterPoint() const
{
    QWidget *anchor = m_anchor ? m_anchor.data() : m_host.data();
    if (!anchor)
        return QPointF(width() / 2.0, height() * 0.35);
    // mapTo() needs the anchor to be a descendant of the host. The layer sits at the host's
    // origin, so host coordinates are also the layer's.
    const QPoint topLeft = anchor == m_host ? QPoint(0, 0) : anchor->mapTo(m_host, QPoint(0, 0));
    return QPointF(topLeft.x() + anchor->width() / 2.0, topLeft.y() + anchor->height() * 0.35);
}

void ConfettiLayer::tick()
{
    if (!m_burstAt) {
        m_timer.stop();
        return;
    }
    const double t = elapsed();
    if (t < 0) {
        // A timer may fire a little early; wait for the rest.
        m_timer.setSingleShot(true);
        // Rounded up so that the timer does not fall short again: 0.4 ms left becomes 1 ms.
        m_timer.start(std::max(1, int(std::ceil(-t * 1000))));
        return;
    }
    if (!m_started) {
        m_started = true;
        const bool dark = Theme::appearanceOf(palette()) == Appearance::dark;
        // Successive bursts differ yet stay repeatable: seed 7 gives 7 for the first burst, then
        // 8.
        m_pieces = makePieces(m_seed + m_bursts++, dark);
        followHost();
        show();
        raise();
        m_timer.setSingleShot(false);
        m_timer.start(frameIntervalMs);
    }
    // Births end at 0.3 s and a life lasts 2.2 s, so nothing is left to draw from 2.5 s on.
    if (t >= emitSeconds + lifetimeSeconds) {
        finish();
        return;
    }
    update();
}

void ConfettiLayer::finish()
{
    m_timer.stop();
    m_burstAt.reset();
    m_started = false;
    m_pieces.clear();
    hide();
}

QList<QColor> ConfettiLayer::colours(bool dark)
{
    // The desktop's usual red, orange, yellow, green, teal, blue, purple and
    // pink, a little brighter on a dark background.
    if (dark)
        return {QColor(0xFF453A), QColor(0xFF9F0A), QColor(0xFFD60A), QColor(0x30D158),
                QColor(0x40C8E0), QColor(0x0A84FF), QColor(0xBF5AF2), QColor(0xFF375F)};
    return {QColor(0xFF3B30), QColor(0xFF9500), QColor(0xFFCC00), QColor(0x34C759),
            QColor(0x30B0C7), QColor(0x007AFF), QColor(0xAF52DE), QColor(0xFF2D55)};
}

std::vector<ConfettiPiece> ConfettiLayer::makePieces(quint32 seed, bool dark)
{
    // The pieces depend on the order of the draws (birth, angle, speed, spin, scale); reordering
    // them changes what a given seed produces.
    QRandomGenerator random(seed);
    auto spread = [&random] { return random.generateDouble() * 2 - 1; }; // -1 ... 1
    // 16 × 0.3 = 4.8 rounds to 5 pieces per colour, 40 in all.
    const int perColour = int(std::lround(birthRate * emitSeconds));
    std::vector<ConfettiPiece> pieces;
    for (const QColor &colour : colours(dark)) {
        for (int k = 0; k < perColour; ++k) {
            ConfettiPiece piece;
            piece.colour = colour;
            // Each piece is born at random within its own 0.06 s slot, so a colour's births spread
            // over the burst: k = 2 falls between 0.12 and 0.18 s.
            piece.birth = (k + random.generateDouble()) * emitSeconds / perColour;
            // Straight up, within 30° either side.
            const double angle = -std::numbers::pi / 2 + std::numbers::pi / 6 * spread();
            // Between 320 and 720 points per second.
            const double v = speed + speedRange * spread();
            piece.velocity = QPointF(v * std::cos(angle), v * std::sin(angle));
            // From -3 to 9, so some pieces turn the other way.
            piece.spin = 3 + 6 * spread();
            piece.scale = 1 + 0.4 * spread();
            pieces.push_back(piece);
        }
    }
    return pieces;
}

std::optional<ConfettiPose> ConfettiLayer::pose(const ConfettiPiece &piece, double t)
{
    const double age = t - piece.birth;
    if (age < 0 || age >= lifetimeSeconds)
        return std::nullopt;
    // At the full 2.2 s this is still 0.01, so pieces vanish almost unseen.
    const double alpha = 1 - fadePerSecond * age;
    if (alpha <= 0)
        return std::nullopt;
    ConfettiPose p;
    // Gravity pulls towards positive y. A piece thrown straight up at 520 peaks after 0.43 s,
    // about 113 points above the emitter.
    p.position = QPointF(piece.velocity.x() * age, piece.velocity.y() * age + 0.5 * gravity * age * age);
    p.angle = piece.spin * age;
    p.alpha = alpha;
    p.scale = piece.scale;
    return p;
}

void ConfettiLayer::paintEvent(QPaintEvent *)
{
    if (!m_started)
        return;
    const double t = elapsed();
    // Looked up for every frame, so the burst follows an anchor that moves.
    const QPointF origin = emitterPoint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Centred on the origin, so that each piece turns and scales about its own middle.
    const QRectF piece(-pieceSize.width() / 2, -pieceSize.height() / 2, pieceSize.width(), pieceSize.height());
    for (const ConfettiPiece &p : m_pieces) {
        const std::optional<ConfettiPose> at = pose(p, t);
        if (!at)
            continue;
        painter.save();
        painter.translate(origin + at->position);
        painter.rotate(at->angle * 180 / std::numbers::pi);
        painter.scale(at->scale, at->scale);
        painter.setOpacity(at->alpha);
        painter.fillRect(piece, p.colour);
        painter.restore();
    }
}

void ConfettiLayer::followHost()
{
    if (m_host)
        setGeometry(m_host->rect());
}

bool ConfettiLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        followHost();
    // Children added to the page after the layer would cover it.
    if (watched == m_host && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    // The event is only observed here; the host still receives it.
    return QWidget::eventFilter(watched, event);
}

} // namespace lark
