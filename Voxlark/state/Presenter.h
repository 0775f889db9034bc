#pragma once
// Alerts, confirmations and file dialogs, asked for by state and pages and
// answered later through a callback. The window's presenter shows them as
// window-modal dialogs opened with open(); tests answer them directly. Nothing
// here runs a nested event loop, so no coroutine is re-entered while a
// question is up.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

struct PresenterButton {
    enum class Role { normal, destructive, cancel };

    QString text;
    Role role = Role::normal;
    bool isDefault = false; // answers Return

    bool operator==(const PresenterButton &) const = default;
};

// An alert or a confirmation: a message in bold, an informative text below
// it, optional release notes shown as Markdown in a scrolled box, and the
// buttons in order.
struct PresenterQuestion {
    QString message;
    QString informativeText;
    // Markdown shown in a 420 × 200 scrolled box under the text; none: no box.
    std::optional<QString> notes;
    QList<PresenterButton> buttons;
    // Bring the window to the front first (an update offer found by a
    // background check).
    bool activate = false;

    bool operator==(const PresenterQuestion &) const = default;

    // One "好" button.
    static PresenterQuestion alert(const QString &message, const QString &informativeText = QString());
};

struct FileRequest {
    enum class Mode { openFile, openFiles, openFolder, saveFile };

    Mode mode = Mode::openFile;
    QString title;
    QString directory;       // the current value; the dialog starts in startFolder() of it
    QStringList nameFilters; // "GGUF 模型 (*.gguf)"; empty: every file
    QString suggestedName;   // saveFile only

    bool operator==(const FileRequest &) const = default;

    // Where a dialog for `directory` opens: that folder when it exists, else
    // its nearest existing parent, else the home folder. Never the process's
    // working folder: a relative or empty value starts at home.
    static QString startFolder(const QString &directory);
};

// Each window has its own presenter: a question asked through it belongs to
// that window, and its dialog blocks that window alone.
class Presenter {
public:
    Presenter() = default;
    Presenter(const Presenter &) = delete;
    Presenter &operator=(const Presenter &) = delete;
    virtual ~Presenter() = default;

    // Calls `answer` once with the index of the chosen button, or with -1
    // when the question was dismissed without one (Escape, closing the
    // window). The call may come after ask() has returned.
    virtual void ask(const PresenterQuestion &question, std::function<void(int)> answer) = 0;
    // Calls `answer` once with the chosen path, or none when cancelled.
    virtual void chooseFile(const FileRequest &request, std::function<void(std::optional<QString>)> answer) = 0;
    // Calls `answer` once with the chosen existing files in the dialog's
    // order, or an empty list when cancelled. A presenter that cannot offer
    // several files asks for one.
    virtual void chooseFiles(const FileRequest &request, std::function<void(QStringList)> answer);

    // An alert nobody waits for.
    void alert(const QString &message, const QString &informativeText = QString());

    // The same questions for coroutines. The presenter must outlive the
    // await; a presenter that drops the callback without calling it
    // answers -1 / none.
    QCoro::Task<int> askAsync(PresenterQuestion question);
    QCoro::Task<std::optional<QString>> chooseFileAsync(FileRequest request);

    // Expires with the presenter: work that may outlive the window it asks
    // through (an update check, a file copy) checks it before asking.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

// A presenter held by work that may outlive it: get() is null once the
// presenter is gone.
class PresenterRef {
public:
    PresenterRef() = default;
    PresenterRef(Presenter *presenter)
        : m_presenter(presenter), m_lifetime(presenter ? presenter->lifetime() : std::weak_ptr<const void>())
    {}
    Presenter *get() const { return m_lifetime.expired() ? nullptr : m_presenter; }

private:
    Presenter *m_presenter = nullptr;
    std::weak_ptr<const void> m_lifetime;
};

} // namespace lark
