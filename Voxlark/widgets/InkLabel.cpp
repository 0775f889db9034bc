#include "widgets/InkLabel.h"

#include "widgets/BreakAnywhere.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace lark {

InkLabel::InkLabel(const QString &text, Ink ink, QWidget *parent) : QLabel(parent), m_full(text), m_ink(ink)
{
    // A widget without a foreground role of its own takes one from its
    // background role, which it inherits: inside a button (a card, a day
    // row) that is the button's text colour, and the ink would never show.
    setForegroundRole(QPalette::WindowText);
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    applyInk();
}

InkLabel::InkLabel(const QString &text, QWidget *parent) : InkLabel(text, Ink{}, parent) {}

InkLabel::InkLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent) : InkLabel(text, ink, parent)
{
    setFont(font);
}

InkLabel *InkLabel::paragraph(const QString &text, const QFont &font, Ink ink, QWidget *parent)
{
    auto *label = new InkLabel(text, font, ink, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped text is as tall as its width needs, so the layouts must ask
    // for the height at the width they give.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

void InkLabel::setText(const QString &text)
{
    if (text == m_full && text == QLabel::text())
        return;
    m_full = text;
    QLabel::setText(wordWrap() ? breakAnywhere(text) : text);
    refit();
    updateGeometry();
}

void InkLabel::setWordWrap(bool on)
{
    QLabel::setWordWrap(on);
    refit();
    updateGeometry();
}

bool InkLabel::isElided() const
{
    return withoutBreaks(text()) != withoutBreaks(m_full);
}

void InkLabel::setInk(Ink ink)
{
    if (ink == m_ink && !m_fixed.isValid())
        return;
    m_ink = ink;
    m_fixed = QColor();
    applyInk();
}

void InkLabel::setFixedColor(const QColor &color)
{
    m_fixed = color;
    applyInk();
}

QColor InkLabel::inkColor() const
{
    return palette().color(QPalette::WindowText);
}

void InkLabel::setMaxLines(int lines)
{
    m_maxLines = lines;
    if (lines > 0)
        setWordWrap(true);
    else if (!m_middle)
        QLabel::setText(m_full);
    refit();
    updateGeometry();
}

void InkLabel::setElideMiddle(bool middle)
{
    m_middle = middle;
    setWordWrap(!middle);
    if (middle)
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    else if (m_maxLines <= 0)
        QLabel::setText(m_full);
    refit();
    updateGeometry();
}

QString InkLabel::cut(const QString &text, const QFont &font, int width, int maxLines)
{
    if (maxLines <= 0 || width <= 0 || text.isEmpty())
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    if (lines.size() <= maxLines)
        return text;
    const QTextLine last = lines.at(maxLines - 1);
    const QString head = text.left(last.textStart());
    const QString rest = text.mid(last.textStart()).simplified();
    return head + QFontMetrics(font).elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
}

bool InkLabel::hasHeightForWidth() const
{
    if (m_middle)
        return false;
    return m_maxLines > 0 || QLabel::hasHeightForWidth();
}

int InkLabel::heightForWidth(int width) const
{
    if (m_middle)
        return QFontMetrics(font()).height();
    // A layout may offer more width than the label can take (a fixed-width
    // description in a wide column); it wraps at its own width.
    width = qMin(width, maximumWidth());
    if (m_maxLines <= 0)
        return QLabel::heightForWidth(width);
    const QString shown = breakAnywhere(cut(m_full, font(), width, m_maxLines));
    const QFontMetrics fm(font());
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap | int(alignment()), shown);
    return r.height() + contentsMargins().top() + contentsMargins().bottom();
}

QSize InkLabel::minimumSizeHint() const
{
    if (m_middle)
        return {0, QFontMetrics(font()).height()};
    return QLabel::minimumSizeHint();
}

void InkLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    refit();
    applyInk();
}

void InkLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void InkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ParentChange: applyInk(); break;
    case QEvent::FontChange: refit(); break;
    default: break;
    }
}

void InkLabel::applyInk()
{
    // Setting our own palette raises a palette change of its own.
    if (m_applying)
        return;
    // Dimmed tones are made from the text colour, so they are resolved from
    // the surroundings, never from this label's own (already dimmed) palette.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QColor colour = m_fixed.isValid() ? m_fixed : Theme::color(m_ink, base);
    QPalette p = palette();
    if (p.color(QPalette::WindowText) == colour && p.color(QPalette::Text) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    m_applying = true;
    setPalette(p);
    m_applying = false;
}

void InkLabel::refit()
{
    // A label that is not cut leaves its text alone: whatever was set last,
    // also through QLabel, stays; wrapped, it only gains its break
    // opportunities.
    QString shown = m_full;
    const int w = contentsRect().width();
    if (m_middle && w > 0)
        shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, w);
    else if (m_maxLines > 0)
        shown = cut(m_full, font(), w, m_maxLines);
    else if (!m_middle && wordWrap())
        shown = QLabel::text();
    else if (!m_middle)
        return;
    if (wordWrap() && !m_middle)
        shown = breakAnywhere(shown);
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

InkLabel *clampedLabel(const QString &text, const QFont &font, Tone tone, int lines, QWidget *parent)
{
    auto *label = new InkLabel(text, font, Ink{tone}, parent);
    label->setMaxLines(lines);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

InkLabel *captionLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new InkLabel(text, font, Ink{}, parent);
    label->setFixedColor(color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace lark
