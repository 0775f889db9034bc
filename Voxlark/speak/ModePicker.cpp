/*
 * Builds a row of checkable buttons in an exclusive group, using each label's position as its
 * button id, so the group alone holds the selection and reports clicks by index.
 */
#include "speak/ModePicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace lark {

ModePicker::ModePicker(const QStringList &labels, int width, QWidget *parent) : QWidget(parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setText(labels[i]);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_group->addButton(b, i);
        row->addWidget(b);
    }
    setFixedWidth(width);
    connect(m_group, &QButtonGroup::idClicked, this, &ModePicker::chosen);
}

int ModePicker::current() const
{
    // Gives -1 while no segment is checked.
    return m_group->checkedId();
}

void ModePicker::setCurrent(int index)
{
    // Silences the group only; the buttons still update and repaint.
    const QSignalBlocker block(m_group);
    // An index without a button leaves the selection as it was.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

QToolButton *ModePicker::segment(int index) const
{
    return qobject_cast<QToolButton *>(m_group->button(index));
}

} // namespace lark
