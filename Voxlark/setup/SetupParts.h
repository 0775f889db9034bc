#pragma once
// The building blocks the steps of the setup screen share: labels, the
// centred scrolling column, the step's main button and its Return key.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace lark::SetupParts {

// The orange of the free-space warning.
QColor warningOrange();

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color);
QLabel *textLabel(const QString &text, const QFont &font);

// The width, at most `width`, at which `text` wraps without a lone last
// line: when its last line at `width` would hold only a character or two
// (a "传。" under a full line), a narrower width with the same number of
// lines that gives the last line more of the text; otherwise `width`.
int widthWithoutLoneLastLine(const QString &text, const QFont &font, int width);

// A column centred in `page` with 40 pixels of margin on every side.
QVBoxLayout *centredColumn(QWidget *page, int spacing);
// Fills `step` with `content`, scrolling when the window is too low for it.
void fillScrolling(QWidget *step, QWidget *content);

// The step's main button: prominent and the default.
QPushButton *prominentButton(const QString &text, const QString &name);
// The main button answers Return anywhere in the step, as a dialog's
// default would.
void addReturnAction(QWidget *step, QPushButton *button);

} // namespace lark::SetupParts
