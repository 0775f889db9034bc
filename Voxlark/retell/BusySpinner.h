#pragma once
// An indeterminate progress indicator: a rotating arc, animated only while
// shown.
#include <QTimer>
#include <QWidget>

namespace lark {

class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A spinner with a label beside it.
QWidget *progressLine(const QString &text, QWidget *parent = nullptr, int spinnerSize = 18);

} // namespace lark
