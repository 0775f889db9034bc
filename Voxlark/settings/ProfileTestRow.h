#pragma once
// The test row of both profile forms: "测试连接", a small busy bar while the
// page's connection test runs, and the result line, green for success and
// red for a failure. The row shows the page's one test, so a result that
// arrives after the user picked another profile shows under that profile.
// A click tests the form's profile as stored at that moment: edits made while
// the test runs do not reach it.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lark {

class AppState;
class ProfileConnectionTest;

class ProfileTestRow : public QWidget {
    Q_OBJECT
public:
    // `profileID` names the profile the form shows when the button is clicked.
    ProfileTestRow(AppState &app, ProfileConnectionTest &test, std::function<QString()> profileID,
                   QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    QProgressBar *busy() const { return m_busy; }
    QLabel *result() const { return m_result; }

private:
    void sync();

    AppState &m_app;
    ProfileConnectionTest &m_test;
    std::function<QString()> m_profileID;
    QPushButton *m_button;
    QProgressBar *m_busy;
    QLabel *m_result;
};

} // namespace lark
