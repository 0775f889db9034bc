/*
 * A read-only text view that takes its height from its content instead of scrolling. setPlain and
 * setSecondary record a change and call rebuild, which writes the whole document anew with spacing
 * and colour fixed into its formats. The size methods all go through heightForWidth, and
 * resizeEvent uses it to keep the minimum height in step with the current width.
 */
#include "retell/ReadingText.h"

#include "widgets/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lark {

ReadingText::ReadingText(const QString &text, const QFont &font, double lineSpacing, QWidget *parent)
    : QTextEdit(parent), m_lineSpacing(lineSpacing)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setFont(font);
    document()->setDefaultFont(font);
    // The text is stored before rebuild(), which reads m_text and not an argument.
    m_text = text;
    rebuild();
}

void ReadingText::setPlain(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

void ReadingText::setSecondary(bool secondary)
{
    if (secondary == m_secondary)
        return;
    m_secondary = secondary;
    rebuild();
}

void ReadingText::rebuild()
{
    QTextDocument *doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat chars;
    chars.setFont(font());
    // The colour is resolved here and stored in the characters, so a later palette change does not
    // reach text already inserted; changeEvent rebuilds for that.
    chars.setForeground(Theme::color(Ink{m_secondary ? Tone::secondary : Tone::primary}, palette()));
    // A cleared document still has one block, so the first line takes its formats here and each
    // later line brings its own through insertBlock. "a\n\nb" gives three blocks, the middle one
    // empty.
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(chars);
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, chars);
        cursor.insertText(lines.at(i), chars);
    }
    updateGeometry();
}

int ReadingText::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // Measuring needs the document laid out at the asked width, so the current width is saved and
    // put back, which leaves the displayed layout as it was. The 2 px are added on top of the
    // rounded-up height.
    const qreal saved = doc->textWidth();
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height())) + 2;
    doc->setTextWidth(saved);
    return height;
}

QSize ReadingText::sizeHint() const
{
    // Before the first layout the width may be tiny, and measuring at it would give a huge height;
    // 200 px is the least used.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize ReadingText::minimumSizeHint() const
{
    return {60, heightForWidth(std::max(width(), 60))};
}

void ReadingText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(viewport()->width());
    // Both scroll bars are off, so the widget itself has to grow. The minimum is also lowered when
    // a wider view needs fewer lines, and nothing happens once the height fits, which ends the
    // chain of resizes.
    if (wanted != height()) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
}

void ReadingText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        rebuild();
}

} // namespace lark
