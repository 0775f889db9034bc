#pragma once
// The test row of both profile forms: "测试连接", a small busy bar while the
// page's connection test runs, and the result line, green for success and
// red for a failure. The row shows the page's one test, so a result that
// arrives after the user picked another profile shows under that profile.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lark {

class ProfileConnectionTest;

class ProfileTestRow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileTestRow(ProfileConnectionTest &test, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    QProgressBar *busy() const { return m_busy; }
    QLabel *result() const { return m_result; }

signals:
    void testRequested();

private:
    void sync();

    ProfileConnectionTest &m_test;
    QPushButton *m_button;
    QProgressBar *m_busy;
    QLabel *m_result;
};

} // namespace lark
