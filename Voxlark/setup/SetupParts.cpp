#include "setup/SetupParts.h"

#include "widgets/Icons.h"
#include "widgets/ProminentButton.h"
#include "widgets/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace lark::SetupParts {

QColor warningOrange()
{
    return QColor(0xE8, 0x7A, 0x00);
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color)
{
    auto *label = new QLabel;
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
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), step);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

} // namespace lark::SetupParts
