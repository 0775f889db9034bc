#pragma once
// The editor of one prompt text: plain text in the monospaced font at a fixed
// height. It follows the configuration without disturbing the user: a new
// value is put in only when it differs and the editor has no focus, and
// without signals, so `textChanged` is always the user's edit.
#include <QPlainTextEdit>

namespace lark {

class PromptEditor : public QPlainTextEdit {
public:
    PromptEditor(const QString &name, int height, QWidget *parent = nullptr);

    void follow(const QString &value);
};

} // namespace lark
