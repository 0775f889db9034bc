/*
 * Builds a row of checkable tool buttons, set edge to edge, of which one at a time is on, and
 * reports the user's click by its position. A button's id in the group is its index in the
 * options, and current(), setCurrent() and button() go by that index. setCurrent() moves the
 * selection without emitting chosen().
 */
#include "readaloud/SegmentedPicker.h"

#include "widgets/Icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace lark {

SegmentedPicker::SegmentedPicker(const QList<Option> &options, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setCheckable(true);
        b->setText(options.at(i).title);
        if (!options.at(i).symbol.isEmpty()) {
            b->setIcon(Icons::icon(options.at(i).symbol));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(b);
        m_group->addButton(b, int(i));
    }
    if (!options.isEmpty())
        m_group->button(0)->setChecked(true);
    // idClicked comes from the user's click only, never from setChecked().
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

// Gives -1 when the picker was built without options, as no button is checked then.
int SegmentedPicker::current() const
{
    return m_group->checkedId();
}

// An index out of range finds no button and changes nothing.
void SegmentedPicker::setCurrent(int index)
{
    QAbstractButton *b = m_group->button(index);
    if (!b || b->isChecked())
        return;
    const QSignalBlocker block(m_group);
    b->setChecked(true);
}

QAbstractButton *SegmentedPicker::button(int index) const
{
    return m_group->button(index);
}

} // namespace lark
