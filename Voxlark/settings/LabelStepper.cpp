/*
 * Holds one rounded number and shows it in a label between a prefix and a suffix. A button press
 * goes through press(), which computes the next value with step(), redraws and emits stepped;
 * setValue() redraws without a signal, so an owner can feed the stored value back without a loop.
 * refresh() derives the text and the enabled state of both buttons from m_value.
 */
#include "settings/LabelStepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// With one decimal, 1.4000001 becomes 14.000001, then 14, then 1.4. Equal shown values thus
// compare equal with ==.
double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QToolButton *stepButton(const QString &name, const QString &text, const QString &accessible)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setAccessibleName(accessible);
    // Holding a button down repeats the click until refresh() disables it at the end of the range.
    button->setAutoRepeat(true);
    button->setFixedSize(28, 24);
    return button;
}

} // namespace

LabelStepper::LabelStepper(const QString &name, const QString &prefix, const QString &suffix, Range range,
                           QWidget *parent)
    : QWidget(parent), m_prefix(prefix), m_suffix(suffix), m_range(range)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_label = new QLabel;
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 1);
    m_down = stepButton(name + QStringLiteral("Down"), QStringLiteral("−"), QStringLiteral("减少"));
    m_up = stepButton(name + QStringLiteral("Up"), QStringLiteral("+"), QStringLiteral("增加"));
    row->addWidget(m_down);
    row->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, [this] { press(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { press(1); });
    m_value = roundedTo(range.minimum, range.decimals);
    refresh();
}

double LabelStepper::step(double value, int direction, const Range &range)
{
    // Clamping comes last so that rounding cannot leave the range: with a maximum of 3, 2.9 plus
    // 0.5 gives 3.4 and then 3.
    const double next = roundedTo(value + direction * range.step, range.decimals);
    return std::clamp(next, range.minimum, range.maximum);
}

void LabelStepper::setValue(double value)
{
    // The value is rounded but not clamped, so a stored value outside the range is shown as it is;
    // the next possible press brings it back inside.
    const double shown = roundedTo(value, m_range.decimals);
    if (shown == m_value)
        return;
    m_value = shown;
    refresh();
}

QString LabelStepper::text() const
{
    return m_label->text();
}

void LabelStepper::press(int direction)
{
    const double next = step(m_value, direction, m_range);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit stepped(next);
}

void LabelStepper::refresh()
{
    m_label->setText(m_prefix + QString::number(m_value, 'f', m_range.decimals) + m_suffix);
    m_down->setEnabled(m_value > m_range.minimum);
    m_up->setEnabled(m_value < m_range.maximum);
}

} // namespace lark
