/*
 * Builds a column of two captioned prompt editors, a note and a reset button from a set of texts,
 * and fills both editors from a stored template. It saves nothing itself.
 */
#include "settings/PromptBlock.h"

#include "config/PromptTemplate.h"
#include "settings/SettingsForm.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

PromptBlock::PromptBlock(const Texts &texts, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(SettingsForm::caption(texts.systemCaption));
    m_system = new PromptEditor(texts.systemName, texts.systemHeight);
    column->addWidget(m_system);
    column->addWidget(SettingsForm::caption(texts.userCaption));
    m_user = new PromptEditor(texts.userName, 110);
    column->addWidget(m_user);
    column->addWidget(SettingsForm::caption(texts.note));
    m_reset = new QPushButton(texts.resetText);
    m_reset->setObjectName(texts.resetName);
    column->addWidget(m_reset, 0, Qt::AlignLeft);
}

void PromptBlock::follow(const PromptTemplate &prompt)
{
    // Each editor decides for itself whether to take its value, so one being edited keeps its text
    // while the other is updated.
    m_system->follow(prompt.system);
    m_user->follow(prompt.user);
}

} // namespace lark
