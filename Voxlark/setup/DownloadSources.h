#pragma once
// The collapsible "下载源" group: the GitHub download-proxy prefix and the
// Hugging Face mirror, each edit saved into the configuration at once. Closed
// at first.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace lark {

class AppState;

class DownloadSources : public QWidget {
    Q_OBJECT
public:
    explicit DownloadSources(AppState &app, QWidget *parent = nullptr);

    bool isOpen() const;
    void setOpen(bool open);
    QLineEdit *mirrorField() const { return m_mirror; }
    QLineEdit *hfMirrorField() const { return m_hfMirror; }

private:
    void showConfig();

    AppState &m_app;
    QToolButton *m_header;
    QWidget *m_body;
    QLineEdit *m_mirror;
    QLineEdit *m_hfMirror;
};

} // namespace lark
