#pragma once
// Building blocks of the retell page: capsule chips, rounded panel cards and
// max-width centring.
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QLabel>

class QBoxLayout;
class QLayout;
class QScrollArea;

namespace lark {

// The palette a widget's tones are made from: its parent's, or the
// application's for a top-level widget.
QPalette basePalette(const QWidget *widget);

// Text on a capsule filled with the accent colour at 15 %.
class CapsuleLabel : public InkLabel {
    Q_OBJECT

public:
    CapsuleLabel(const QString &text, const QFont &font, Ink textInk, int hPad, int vPad, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rounded rectangle (radius 10) filled with `fill`; its layout is the
// caller's.
class TintedCard : public QFrame {
    Q_OBJECT

public:
    explicit TintedCard(Ink fill = {Tone::secondary, 0.08}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ink m_fill;
};

// A scroll area that shows whatever is behind it (a card, the page).
void makeTransparent(QScrollArea *scroll);

// A vertical scroll area around `content`, showing what is behind it.
QScrollArea *transparentScroller(QWidget *content, QWidget *parent);

// Takes every item out of `layout`; its widgets hide at once and are
// deleted when control returns to the event loop.
void clearLayout(QLayout *layout);

// A thin horizontal rule in the faint text colour.
QFrame *dividerLine(QWidget *parent);

// A symbol drawn at `size` pixels.
QLabel *symbolLabel(const QString &symbol, int size, Ink ink, QWidget *parent = nullptr);

// The fonts of the system text styles.
QFont bodyFont();

} // namespace lark
