/*
 * Lets callers either pass a callback or await a question, on top of the two pure virtual calls
 * ask and chooseFile. The async versions put a shared Reply inside the callback, pass it on and
 * await its future. That future finishes on the first answer, or with the fallback once the last
 * copy of the callback is destroyed.
 */
#include "state/Presenter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace lark {

PresenterQuestion PresenterQuestion::alert(const QString &message, const QString &informativeText)
{
    PresenterQuestion q;
    q.message = message;
    q.informativeText = informativeText;
    q.buttons = {PresenterButton{QStringLiteral("好"), PresenterButton::Role::normal, true}};
    return q;
}

QString FileRequest::startFolder(const QString &directory)
{
    const QString home = QDir::homePath();
    if (directory.trimmed().isEmpty() || QDir::isRelativePath(directory))
        return home;
    // Cleaning drops a trailing slash, so that path() below yields the parent and not the same
    // folder. With /a/b deleted, /a/b/c.gguf climbs to /a/b and then to /a.
    QString folder = QDir::cleanPath(directory);
    // A file's own folder, or the nearest parent that is still there (a
    // removed disk, a folder deleted since it was chosen).
    while (!folder.isEmpty()) {
        const QFileInfo info(folder);
        if (info.isDir())
            return folder;
        const QString parent = info.path();
        // A root is its own parent; without this test a missing drive would loop forever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return home;
}

void Presenter::alert(const QString &message, const QString &informativeText)
{
    ask(PresenterQuestion::alert(message, informativeText), [](int) {});
}

void Presenter::chooseFiles(const FileRequest &request, std::function<void(QStringList)> answer)
{
    // The request is const, so the mode is changed on a copy.
    FileRequest one = request;
    one.mode = FileRequest::Mode::openFile;
    chooseFile(one, [answer = std::move(answer)](std::optional<QString> path) {
        answer(path ? QStringList{*path} : QStringList());
    });
}

namespace {
// A promise that finishes with a fallback value when the callback holding it
// is dropped unanswered, so an await never hangs.
template <class T>
class Reply {
public:
    explicit Reply(T fallback) : m_fallback(std::move(fallback)) { m_promise.start(); }
    ~Reply()
    {
        if (!m_done)
            answer(m_fallback);
    }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    QFuture<T> future() { return m_promise.future(); }
    void answer(T value)
    {
        // The first answer wins; a second call or the destructor must not finish the promise
        // again.
        if (m_done)
            return;
        m_done = true;
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }

private:
    QPromise<T> m_promise;
    T m_fallback;
    bool m_done = false;
};
} // namespace

QCoro::Task<int> Presenter::askAsync(PresenterQuestion question)
{
    auto reply = std::make_shared<Reply<int>>(-1);
    QFuture<int> future = reply->future();
    ask(question, [reply](int index) { reply->answer(index); });
    // Drops the coroutine's own reference. If it were kept, a callback dropped unanswered would
    // not destroy the Reply, and the await below would never end.
    reply.reset();
    co_await future;
    const int index = future.resultCount() > 0 ? future.result() : -1;
    co_return index;
}

QCoro::Task<std::optional<QString>> Presenter::chooseFileAsync(FileRequest request)
{
    auto reply = std::make_shared<Reply<std::optional<QString>>>(std::nullopt);
    QFuture<std::optional<QString>> future = reply->future();
    chooseFile(request, [reply](std::optional<QString> path) { reply->answer(std::move(path)); });
    reply.reset();
    co_await future;
    std::optional<QString> path;
    if (future.resultCount() > 0)
        path = future.result();
    co_return path;
}

} // namespace lark
