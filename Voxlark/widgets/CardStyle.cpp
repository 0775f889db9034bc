/*
 * Paints and animates cards in two independent layers. Hover and selection changes meet in
 * HoverCard::easeTint(), which moves the tint that paintEvent() fills with. Press, release,
 * enabling and reduced motion meet in CardButton::refreshLook(), which moves the look that
 * PressEffect draws the whole button with. Both start from what is on screen now, so a change of
 * direction halfway does not jump, and both skip the easing while the widget is invisible.
 */
#include "widgets/CardStyle.h"

#include "widgets/Easing.h"
#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lark {

namespace {

constexpr double tintIdle = 0.06;
constexpr double tintHover = 0.14;
constexpr int hoverMs = 120;
constexpr int pressMs = 150;
constexpr qreal cornerRadius = 12;

} // namespace

double hoverTintOpacity(bool hovering, bool selected)
{
    return hovering || selected ? tintHover : tintIdle;
}

PressLook pressLook(bool pressed, bool enabled, bool reduceMotion)
{
    if (!pressed || !enabled)
        return {};
    // Reduced motion swaps the shrinking for dimming; the dimming itself is still eased, because
    // refreshLook() looks only at m_animated.
    return reduceMotion ? PressLook{1.0, 0.7} : PressLook{0.96, 1.0};
}

HoverCard::HoverCard(QWidget *parent) : QWidget(parent), m_tint(tintIdle)
{
    setAttribute(Qt::WA_Hover);
    m_animation.setDuration(hoverMs);
    m_animation.setEasingCurve(easeOutCurve());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_tint = v.toDouble();
        update();
    });
}

void HoverCard::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    easeTint();
}

void HoverCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    easeTint();
}

void HoverCard::easeTint()
{
    const double target = hoverTintOpacity(m_hovering, m_selected);
    // Comparing the values is not enough: if the pointer leaves just after entering, m_tint may
    // still equal the idle target while the animation heads for the hover tint, and it has to be
    // stopped.
    if (target == m_tint && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_animation.stop();
    if (!m_animated || !isVisible()) {
        m_tint = target;
        update();
        return;
    }
    // Leaving when the tint has reached 0.10 eases from 0.10 to 0.06, over the full 120 ms.
    m_animation.setStartValue(m_tint);
    m_animation.setEndValue(target);
    m_animation.start();
}

void HoverCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(path, Theme::color(ScorePalette::accent.ink(m_tint), palette()));
}

void HoverCard::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void HoverCard::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HoverCard::changeEvent(QEvent *event)
{
    // The colour is worked out from the palette at paint time, so a repaint is all a new palette
    // needs.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

PressEffect::PressEffect(QObject *parent) : QGraphicsEffect(parent) {}

void PressEffect::setLook(PressLook look)
{
    if (m_look == look)
        return;
    m_look = look;
    update();
}

void PressEffect::draw(QPainter *painter)
{
    // At rest the source is painted directly, without the detour through a pixmap and its
    // resampling.
    if (m_look == PressLook{}) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pm.isNull())
        return;
    // The pixmap's size is in device pixels but the painter works in logical ones: at a ratio of
    // 2, 200 pixels are 100 units. Without the division the centre would lie too far right and
    // down.
    const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
    const QPointF centre = QRectF(offset, logical).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_look.opacity);
    // Moving the centre to the origin and back keeps it fixed while scaling: with the centre at x
    // = 50 and a scale of 0.96, the left edge goes from 0 to 2 and the right from 100 to 98.
    painter->translate(centre);
    painter->scale(m_look.scale, m_look.scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pm);
    painter->restore();
}

CardButton::CardButton(QWidget *parent)
    : QAbstractButton(parent), m_card(new HoverCard(this)), m_effect(new PressEffect(this)),
      m_reduceMotion(Motion::reduced())
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no margins the card covers the whole button, so its enter and leave events serve for
    // the button too. It does not handle mouse presses, which therefore pass on to the button.
    outer->addWidget(m_card);
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(12, 10, 12, 10);
    m_content->setSpacing(4);
    m_card->setAnimated(!m_reduceMotion);
    setGraphicsEffect(m_effect);

    m_animation.setDuration(pressMs);
    m_animation.setEasingCurve(easeOutCurve());
    // The animation carries only the progress from 0 to 1; the slot blends m_from into m_target,
    // so scale and opacity move together.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        m_effect->setLook({m_from.scale + (m_target.scale - m_from.scale) * t,
                           m_from.opacity + (m_target.opacity - m_from.opacity) * t});
    });
    // A checked card (picked in a list that selects) carries the selected
    // tint in its own fill, under its content.
    connect(this, &QAbstractButton::toggled, m_card, &HoverCard::setSelected);
    connect(this, &QAbstractButton::pressed, this, &CardButton::refreshLook);
    connect(this, &QAbstractButton::released, this, &CardButton::refreshLook);
}

void CardButton::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    // The tint eases only if animation is on and motion is not reduced; setAnimated() keeps the
    // same rule from its side.
    m_card->setAnimated(m_animated && !reduce);
    refreshLook();
}

void CardButton::setAnimated(bool animated)
{
    m_animated = animated;
    m_card->setAnimated(animated && !m_reduceMotion);
}

void CardButton::refreshLook()
{
    const PressLook target = pressLook(isDown(), isEnabled(), m_reduceMotion);
    if (target == m_target && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_target = target;
    // Read before the look changes: a release at scale 0.98 grows back from 0.98, not from 0.96.
    m_from = m_effect->look();
    m_animation.stop();
    if (!m_animated || !isVisible()) {
        m_effect->setLook(target);
        return;
    }
    m_animation.start();
}

QSize CardButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CardButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void CardButton::paintEvent(QPaintEvent *)
{
    // The card draws itself; the button only adds the focus ring.
    if (!hasFocus() || !(focusPolicy() & Qt::TabFocus))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::color(ScorePalette::accent.ink(0.8), palette()), 2);
    p.setPen(pen);
    // The inset of 1 keeps the 2 px stroke inside the widget. A parent paints before its children,
    // so the ring lies under the card and shows through its translucent tint.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
}

void CardButton::changeEvent(QEvent *event)
{
    // A card disabled while held down returns to its resting look, since pressLook() ignores the
    // press once the button is disabled.
    if (event->type() == QEvent::EnabledChange)
        refreshLook();
    QAbstractButton::changeEvent(event);
}

} // namespace lark
