/*
 * Shows a text in one theme ink while keeping the whole text in m_full, apart from what QLabel
 * displays. The text and line setters, a resize and a font change lead to refit(), which derives
 * the shown text from m_full again, so a cut made at a narrow width is undone when room returns.
 * Those setters also call updateGeometry(), so that the layout asks for the height again. The ink
 * takes a separate path through applyInk(), at construction, on show and on palette changes.
 */
#include "readaloud/ToneLabel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace lark {

ToneLabel::ToneLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QLabel::setText(text);
    applyInk();
}

void ToneLabel::setFullText(const QString &text)
{
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    QLabel::setText(text);
    refit();
    updateGeometry();
}

void ToneLabel::setInk(Ink ink)
{
    m_ink = ink;
    applyInk();
}

void ToneLabel::setMaxLines(int lines)
{
    m_maxLines = lines;
    refit();
    updateGeometry();
}

void ToneLabel::setElideMiddle(bool middle)
{
    m_middle = middle;
    setWordWrap(!middle);
    // The Ignored policy keeps the label's own text from dictating its width; the layout alone
    // decides it.
    if (middle)
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    refit();
    updateGeometry();
}

QString ToneLabel::cut(const QString &text, const QFont &font, int width, int maxLines)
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
    // With five lines and maxLines 2, head is line one and rest is everything from line two on,
    // joined into one line. The added "…" marks the cut even if rest would fit; if it does not,
    // elidedText() shortens it to the width.
    const QTextLine last = lines.at(maxLines - 1);
    const QString head = text.left(last.textStart());
    const QString rest = text.mid(last.textStart()).simplified();
    return head + QFontMetrics(font).elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
}

bool ToneLabel::hasHeightForWidth() const
{
    return !m_middle;
}

int ToneLabel::heightForWidth(int width) const
{
    if (m_middle)
        return QFontMetrics(font()).height();
    // Measures m_full as cut for the asked width, not the text now shown, since a layout asks
    // before it resizes the label.
    const QString shown = cut(m_full, font(), width, m_maxLines);
    const QFontMetrics fm(font());
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width), 100000),
                                    Qt::TextWordWrap | int(alignment()), shown);
    return r.height() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ToneLabel::minimumSizeHint() const
{
    if (m_middle)
        return {0, QFontMetrics(font()).height()};
    return QLabel::minimumSizeHint();
}

void ToneLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    applyInk();
}

void ToneLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyInk();
    else if (event->type() == QEvent::FontChange)
        refit();
}

void ToneLabel::applyInk()
{
    // Resolved against the palette the label inherits, not its own (which
    // holds the previous ink already).
    const QColor colour = Theme::color(m_ink, parentWidget() ? parentWidget()->palette() : QApplication::palette(this));
    QPalette p = QLabel::palette();
    // setPalette() brings a PaletteChange back into changeEvent() and so here again; this check
    // ends the loop.
    if (p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    const QSignalBlocker block(this);
    setPalette(p);
}

void ToneLabel::refit()
{
    const int w = contentsRect().width();
    QString shown = m_full;
    if (m_middle && w > 0)
        shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, w);
    else if (m_maxLines > 0)
        shown = cut(m_full, font(), w, m_maxLines);
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace lark
