/*
 * Makes the widgets and layouts that the setup steps are put together from, and ties a step's main
 * button to the keyboard. The functions keep no state between calls. Widgets made without a parent
 * belong to the caller until a layout or a parent takes them.
 */
#include "setup/SetupParts.h"

#include "widgets/Icons.h"
#include "widgets/ProminentButton.h"
#include "widgets/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>

namespace lark::SetupParts {

QColor warningOrange()
{
    return QColor(0xE8, 0x7A, 0x00);
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color)
{
    auto *label = new QLabel;
    // Drawn at twice the pixel density and scaled into the fixed square, so it stays sharp on
    // dense screens.
    label->setPixmap(Icons::pixmap(symbol, size, color, 2.0));
    label->setFixedSize(size, size);
    label->setScaledContents(true);
    return label;
}

QLabel *textLabel(const QString &text, const QFont &font)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

namespace {

// Lines of `text` wrapped at `width` as a label wraps them, and the length
// of the last one.
std::pair<int, int> wrappedLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    int last = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it has to be set before the next
        // createLine.
        line.setLineWidth(width);
        ++count;
        last = line.textLength();
    }
    layout.endLayout();
    return {count, last};
}

} // namespace

int widthWithoutLoneLastLine(const QString &text, const QFont &font, int width)
{
    constexpr int lone = 3;   // this few characters alone on the last line look stranded
    constexpr int enough = 6; // the last line is given at least this many when the lines allow
    const auto [lines, last] = wrappedLines(text, font, width);
    // A single line can't have a stranded end, and a last line of 4 characters or more is left as
    // it is.
    if (lines < 2 || last > lone)
        return width;
    int best = width;
    int bestLast = last;
    // Tries smaller widths in steps of 2, staying above half. From 300 with 2 characters on the
    // last line: 298 still leaves 2, 290 leaves 4 and becomes the best, 280 leaves 6 and ends the
    // search with 280.
    for (int narrower = width - 2; narrower > width / 2; narrower -= 2) {
        const auto [count, tail] = wrappedLines(text, font, narrower);
        // One more line would make the text taller, so the best width found so far stands; with no
        // gain that is still `width`.
        if (count != lines)
            break;
        if (tail > bestLast) {
            best = narrower;
            bestLast = tail;
        }
        if (tail >= enough)
            break;
    }
    return best;
}

QVBoxLayout *centredColumn(QWidget *page, int spacing)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter);
    return column;
}

void fillScrolling(QWidget *step, QWidget *content)
{
    auto *area = new QScrollArea(step);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    auto *fill = new QVBoxLayout(step);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(area);
}

QPushButton *prominentButton(const QString &text, const QString &name)
{
    auto *button = new ProminentButton(text);
    button->setObjectName(name);
    button->setDefault(true);
    return button;
}

void addReturnAction(QWidget *step, QPushButton *button)
{
    // Return and the keypad's Enter are separate keys in Qt, so each gets its own shortcut.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), step);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // With the button as context the connection ends when the button is destroyed, so the
        // captured pointer isn't used after that.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            // click() would also work on a hidden button, hence the visibility test.
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

} // namespace lark::SetupParts
