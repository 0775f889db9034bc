#include "settings/PromptEditor.h"

#include "widgets/FollowField.h"
#include "widgets/Theme.h"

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
    followField(this, value);
}

} // namespace lark
