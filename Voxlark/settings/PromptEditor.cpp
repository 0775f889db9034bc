#include "settings/PromptEditor.h"

#include "widgets/Theme.h"

#include <QSignalBlocker>

namespace lark {

PromptEditor::PromptEditor(const QString &name, int height, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(name);
    setFont(larkMono());
    setFixedHeight(height);
    // Tab moves on through the form; prompts rarely need a tab character.
    setTabChangesFocus(true);
}

void PromptEditor::follow(const QString &value)
{
    if (hasFocus() || toPlainText() == value)
        return;
    const QSignalBlocker blocker(this);
    setPlainText(value);
}

} // namespace lark
