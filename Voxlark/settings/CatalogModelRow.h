#pragma once
// One entry of the speech-model catalogue on the models page: its name and
// description, and on the right what can be done with it: "下载", the text
// "已安装", or, while it downloads, the retry note, an 80 px bar and "取消".
#include "models/CatalogModel.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lark {

class CatalogModelRow : public QWidget {
    Q_OBJECT
public:
    enum class State { download, installed, downloading };

    explicit CatalogModelRow(const CatalogModel &model, QWidget *parent = nullptr);

    const CatalogModel &model() const { return m_model; }
    State state() const { return m_state; }
    // `canDownload` enables "下载" (no other download runs).
    void setState(State state, bool canDownload);
    void setProgress(double fraction);
    void setRetryNote(const std::optional<QString> &note);

    QPushButton *downloadButton() const { return m_download; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *installedLabel() const { return m_installed; }
    QLabel *noteLabel() const { return m_note; }
    QString detailText() const;

    // kind · N MB · note
    static QString detail(const CatalogModel &model);
    // Steps of the bar for a fraction 0…1.
    static constexpr int barSteps = 1000;

signals:
    void downloadRequested(const CatalogModel &model);
    void cancelRequested();

private:
    CatalogModel m_model;
    State m_state = State::download;
    QLabel *m_detail;
    QLabel *m_installed;
    QPushButton *m_download;
    QWidget *m_busy;
    QLabel *m_note;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

} // namespace lark
