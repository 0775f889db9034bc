#pragma once
// A folder row of the settings pages: the folder's path (home shortened to
// "~", cut in the middle when long), "选择…" to pick another folder and,
// for a folder that is not the default one, "恢复默认".
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lark {

class AppState;
class Presenter;

class PathRow : public QWidget {
    Q_OBJECT
public:
    // The folder dialog opens through `presenter`, the window's own.
    PathRow(AppState &app, Presenter &presenter, QWidget *parent = nullptr);

    void setFolder(const QString &path, bool isDefault);
    QString shownPath() const { return m_shown; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *resetButton() const { return m_reset; }

    // Only a leading home path, followed by "/" or by the end, becomes "~":
    // with home "/home/al", "/home/alice" stays as it is.
    static QString displayPath(const QString &path, const QString &home);

signals:
    void picked(const QString &folder);
    void resetRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    AppState &m_app;
    Presenter &m_presenter;
    QString m_folder;
    QString m_shown;
    QLabel *m_path;
    QPushButton *m_choose;
    QPushButton *m_reset;
};

} // namespace lark
