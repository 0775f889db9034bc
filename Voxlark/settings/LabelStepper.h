#pragma once
// A stepper row of a settings page: the value shows inside its label
// ("断句静音 1.2 秒"), with − and + buttons at the trailing end. Each press
// announces the next value; the owner stores it, and the stored value comes
// back through setValue. Values are kept rounded to the shown decimals, so a
// float read from the configuration (1.4000001) neither shows nor steps from
// a drifted value, and a button is off at its end of the range.
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace lark {

class LabelStepper : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double minimum = 0;
        double maximum = 0;
        double step = 1;
        int decimals = 0;
    };

    LabelStepper(const QString &name, const QString &prefix, const QString &suffix, Range range,
                 QWidget *parent = nullptr);

    // Shows a value (rounded to the decimals) without announcing it.
    void setValue(double value);
    double value() const { return m_value; }
    QString text() const;

    QToolButton *decreaseButton() const { return m_down; }
    QToolButton *increaseButton() const { return m_up; }

    // One step from `value` (+1 up, −1 down): rounded to the decimals, then
    // held inside the range.
    static double step(double value, int direction, const Range &range);

signals:
    // A press moved the value; `value` is the new one, already shown.
    void stepped(double value);

private:
    void press(int direction);
    void refresh();

    QString m_prefix;
    QString m_suffix;
    Range m_range;
    double m_value = 0;
    QLabel *m_label;
    QToolButton *m_down;
    QToolButton *m_up;
};

} // namespace lark
