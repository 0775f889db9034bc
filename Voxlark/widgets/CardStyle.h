#pragma once
// The two interaction styles of clickable cards: a hover tint behind the card
// (HoverCard) and a press effect on the card button (CardButton): it shrinks
// to 96 % while pressed, or dims to 70 % when motion is reduced; a disabled
// card shows no effect. Card lists (bank cards, passage cards, news feeds)
// build each card as a CardButton and put their content in contentLayout().
#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

namespace lark {

// The accent tint behind a card: stronger while the pointer is over it or
// while the card is selected (the two do not add up), never fully
// transparent.
double hoverTintOpacity(bool hovering, bool selected = false);

struct PressLook {
    double scale = 1.0;
    double opacity = 1.0;

    friend bool operator==(const PressLook &, const PressLook &) = default;
};

// How a card button looks for its pressed and enabled state.
PressLook pressLook(bool pressed, bool enabled, bool reduceMotion);

// A rounded card (radius 12) with the accent tint behind its content.
class HoverCard : public QWidget {
    Q_OBJECT
public:
    explicit HoverCard(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // A selected card keeps the stronger tint; its content is drawn over it.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The tint's opacity as drawn now (it eases over 0.12 s).
    double tintOpacity() const { return m_tint; }
    // Skips the easing (reduced motion, tests).
    void setAnimated(bool animated) { m_animated = animated; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);
    void easeTint();

    bool m_hovering = false;
    bool m_selected = false;
    bool m_animated = true;
    double m_tint;
    QVariantAnimation m_animation;
};

// Draws a widget and its children scaled about its centre and faded.
class PressEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PressEffect(QObject *parent = nullptr);
    void setLook(PressLook look);
    PressLook look() const { return m_look; }

protected:
    void draw(QPainter *painter) override;

private:
    PressLook m_look;
};

// A card that is a button: clicked, focusable, with hover tint and press effect.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(QWidget *parent = nullptr);

    // Where the caller puts the card's content.
    QVBoxLayout *contentLayout() const { return m_content; }
    HoverCard *card() const { return m_card; }

    // Starts from the desktop's wish (Motion::reduced()).
    void setReduceMotion(bool reduce);
    bool reduceMotion() const { return m_reduceMotion; }
    // The look the press effect is heading for, and the one drawn now.
    PressLook targetLook() const { return m_target; }
    PressLook currentLook() const { return m_effect->look(); }
    void setAnimated(bool animated);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshLook();

    HoverCard *m_card;
    QVBoxLayout *m_content;
    PressEffect *m_effect;
    bool m_reduceMotion;
    bool m_animated = true;
    PressLook m_target;
    PressLook m_from;
    QVariantAnimation m_animation;
};

} // namespace lark
