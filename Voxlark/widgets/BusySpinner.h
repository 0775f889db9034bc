#pragma once
// A small indeterminate progress indicator: an arc that turns while the
// spinner is on screen. The timer runs only while it is visible, and with
// reduced motion the arc stands still.
#include <QTimer>
#include <QWidget>

namespace lark {

class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 16, QWidget *parent = nullptr);

    bool isTurning() const { return m_timer.isActive(); }
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace lark
