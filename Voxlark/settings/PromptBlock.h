#pragma once
// The editors of one prompt template as a settings page shows them, one
// leading-aligned column: a caption and an editor for the system text, a
// caption and an editor for the user text, a note, and the button that puts
// the built-in template back. The owner writes from the editors'
// `textChanged` and the button's `clicked`; `follow` shows a stored template
// without touching an editor the user is in.
#include "settings/PromptEditor.h"

#include <QString>
#include <QWidget>

class QPushButton;

namespace lark {

struct PromptTemplate;

class PromptBlock : public QWidget {
public:
    struct Texts {
        QString systemName; // object names of the editors and the button
        QString userName;
        QString resetName;
        QString systemCaption = QStringLiteral("System 提示词");
        int systemHeight = 110;
        QString userCaption;
        QString note;
        QString resetText = QStringLiteral("恢复默认提示词");
    };

    explicit PromptBlock(const Texts &texts, QWidget *parent = nullptr);

    PromptEditor *system() const { return m_system; }
    PromptEditor *user() const { return m_user; }
    QPushButton *resetButton() const { return m_reset; }

    void follow(const PromptTemplate &prompt);

private:
    PromptEditor *m_system;
    PromptEditor *m_user;
    QPushButton *m_reset;
};

} // namespace lark
