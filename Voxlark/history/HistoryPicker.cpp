/*
 * Builds a row of checkable buttons of which one at a time is down, each with its option's
 * position as its id. A click is passed on through `chosen`, even on the segment already down,
 * while setCurrent moves the choice from code.
 */
#include "history/HistoryPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace lark {

HistoryPicker::HistoryPicker(const QStringList &options, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < options.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setText(options[i]);
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    // An exclusive group checks nothing by itself; without this, current() would be -1 until the
    // first click, as it is with no options.
    if (!options.isEmpty())
        m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &HistoryPicker::chosen);
}

int HistoryPicker::current() const { return m_group->checkedId(); }

void HistoryPicker::setCurrent(int index)
{
    // Silences the group but not the buttons' own signals. An index without a button leaves the
    // choice as it was.
    const QSignalBlocker block(m_group);
    if (auto *b = m_group->button(index))
        b->setChecked(true);
}

QAbstractButton *HistoryPicker::button(int index) const { return m_group->button(index); }

int HistoryPicker::count() const { return static_cast<int>(m_group->buttons().size()); }

} // namespace lark
