/*
 * Two overloads that write a value only into a field that differs from it and is not in use.
 */
#include "widgets/FollowField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace lark {

void followField(QLineEdit *field, const QString &value, bool force)
{
    // An equal value returns even with force, so the cursor stays put.
    if (field->text() == value || (field->hasFocus() && !force))
        return;
    const QSignalBlocker blocker(field);
    field->setText(value);
    field->setCursorPosition(0);
}

void followField(QPlainTextEdit *field, const QString &value)
{
    if (field->hasFocus() || field->toPlainText() == value)
        return;
    const QSignalBlocker blocker(field);
    field->setPlainText(value);
}

} // namespace lark
