#include "retell/RetellLabels.h"

#include "widgets/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

QPalette basePalette(const QWidget *widget)
{
    return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette();
}

InkLabel::InkLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent)
    : QLabel(parent), m_ink(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyInk();
}

void InkLabel::setInk(Ink ink)
{
    if (m_ink == ink)
        return;
    m_ink = ink;
    applyInk();
}

void InkLabel::setMaxLines(int lines)
{
    setWordWrap(true);
    const QFontMetrics metrics(font());
    setMaximumHeight(metrics.lineSpacing() * lines + 2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void InkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ParentChange:
        applyInk();
        break;
    default:
        break;
    }
}

void InkLabel::applyInk()
{
    // Dimmed tones are made from the text colour, so they are taken from the
    // surroundings, never from this label's own (already dimmed) palette.
    const QColor colour = Theme::color(m_ink, basePalette(this));
    QPalette pal = palette();
    if (pal.color(QPalette::WindowText) == colour)
        return;
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
}

CapsuleLabel::CapsuleLabel(const QString &text, const QFont &font, Ink textInk, int hPad, int vPad, QWidget *parent)
    : QLabel(parent), m_ink(textInk)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setContentsMargins(hPad, vPad, hPad, vPad);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyInk();
}

void CapsuleLabel::applyInk()
{
    const QColor colour = Theme::color(m_ink, basePalette(this));
    QPalette pal = palette();
    if (pal.color(QPalette::WindowText) == colour)
        return;
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void CapsuleLabel::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(ScorePalette::accent.ink(0.15), basePalette(this)));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.end();
    QLabel::paintEvent(event);
}

void CapsuleLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ParentChange:
        applyInk();
        break;
    default:
        break;
    }
}

TintedCard::TintedCard(Ink fill, QWidget *parent) : QFrame(parent), m_fill(fill)
{
    setFrameShape(QFrame::NoFrame);
}

void TintedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(m_fill, palette()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void makeTransparent(QScrollArea *scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

void accentCheckedSegments(QWidget *picker)
{
    const QPalette base = basePalette(picker);
    const QColor tint = Theme::color(ScorePalette::accent.ink(0.22), base);
    const QColor edge = Theme::color(ScorePalette::accent.ink(0.7), base);
    const auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    picker->setStyleSheet(QStringLiteral("QToolButton:checked { background: %1; border: 1px solid %2; font-weight: bold; }")
                              .arg(rgba(tint), rgba(edge)));
}

QFrame *dividerLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, Theme::color(Ink{Tone::tertiary}, parent ? parent->palette() : pal));
    line->setPalette(pal);
    return line;
}

QLabel *symbolLabel(const QString &symbol, int size, Ink ink, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(symbol, size, Theme::color(ink, label->palette()), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *emptyState(const QString &symbol, const QString &title, const QString &description, QPushButton *action,
                    QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(symbolLabel(symbol, 40, {Tone::secondary}, box), 0, Qt::AlignHCenter);
    auto *heading = new InkLabel(title, title3Font(), {}, box);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto *text = new InkLabel(description, larkBody(), {Tone::secondary}, box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // A fixed width lets the layout ask the wrapped text for its real height;
    // centred at its preferred width it was cut to a line and a half.
    text->setFixedWidth(460);
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (action) {
        action->setParent(box);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

QWidget *centredMaxWidth(QWidget *child, int maxWidth, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    child->setParent(box);
    child->setMaximumWidth(maxWidth);
    row->addStretch(1);
    row->addWidget(child, 1000);
    row->addStretch(1);
    return box;
}

QFont title2Font()
{
    QFont f = Theme::sansFont(17);
    f.setBold(true);
    return f;
}

QFont title3Font()
{
    QFont f = Theme::sansFont(15);
    f.setBold(true);
    return f;
}

QFont bodyFont()
{
    return Theme::sansFont(13);
}

} // namespace lark
