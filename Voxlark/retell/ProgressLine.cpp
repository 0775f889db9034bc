/*
 * Builds a row with a spinner and its text between two equal stretches, which keep the pair
 * centred; both are children of the returned box, which the caller owns when it passes no parent.
 */
#include "retell/ProgressLine.h"

#include "retell/RetellLabels.h"
#include "widgets/BusySpinner.h"

#include <QHBoxLayout>

namespace lark {

QWidget *progressLine(const QString &text, QWidget *parent, int spinnerSize)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new BusySpinner(spinnerSize, box));
    auto *label = new InkLabel(text, larkBody(), {Tone::secondary}, box);
    label->setObjectName(QStringLiteral("progressText"));
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

} // namespace lark
