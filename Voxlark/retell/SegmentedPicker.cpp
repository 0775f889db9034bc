/*
 * Builds one checkable button per title and lets the button group hold the selection, so the
 * widget keeps no index of its own. A button's id in the group is its title's position.
 */
#include "retell/SegmentedPicker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace lark {

SegmentedPicker::SegmentedPicker(const QStringList &titles, int width, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(titles.at(i));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumHeight(26);
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    // Without titles there is no button 0 to check, and current() then gives -1.
    if (!titles.isEmpty())
        m_group->button(0)->setChecked(true);
    setFixedWidth(width);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit currentChanged(id); });
}

int SegmentedPicker::current() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrent(int index)
{
    QAbstractButton *button = m_group->button(index);
    if (!button)
        return;
    // The block covers the group's signals alone; the button still repaints, and the exclusive
    // group still unchecks the previous one.
    const QSignalBlocker block(m_group);
    button->setChecked(true);
}

void SegmentedPicker::click(int index)
{
    // Unlike setCurrent(), this also emits for the segment already checked.
    if (QAbstractButton *button = m_group->button(index))
        button->click();
}

} // namespace lark
