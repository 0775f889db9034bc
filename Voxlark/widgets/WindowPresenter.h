#pragma once
// A window's presenter: questions become message boxes and file requests file
// dialogs, both modal to that window alone and centred on it, opened with
// open() and answered from their finished signal, so no nested event loop
// runs. Every window that asks owns one.
#include "state/Presenter.h"

#include <QPointer>
#include <QWidget>

namespace lark {

class WindowPresenter : public Presenter {
public:
    explicit WindowPresenter(QWidget *window) : m_window(window) {}

    void ask(const PresenterQuestion &question, std::function<void(int)> answer) override;
    void chooseFile(const FileRequest &request, std::function<void(std::optional<QString>)> answer) override;
    void chooseFiles(const FileRequest &request, std::function<void(QStringList)> answer) override;

private:
    // The dialog for the request, not yet open; `answer` gets what it chose.
    void openDialog(const FileRequest &request, std::function<void(QStringList)> answer);

    QPointer<QWidget> m_window;
};

} // namespace lark
