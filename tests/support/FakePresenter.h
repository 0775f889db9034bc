#pragma once
// A presenter for state and page tests: records every question and file
// request and answers them at once from a queue, or holds them until the test
// answers. Header-only, since the presenter interface lives in the
// application's state library, which the support library does not link.
#include "state/Presenter.h"

#include <QList>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace lark::test {

class FakePresenter : public Presenter {
public:
    QList<PresenterQuestion> questions;
    QList<FileRequest> fileRequests;
    // Button indexes (or -1) given to the next questions; then `defaultAnswer`.
    std::deque<int> answers;
    int defaultAnswer = -1;
    // Paths given to the next file requests; then none.
    std::deque<std::optional<QString>> paths;
    // Lists given to the next requests for several files; when there are
    // none left, the next of `paths` (alone) or nothing.
    std::deque<QStringList> pathLists;
    // Keep the callbacks instead of answering; the test calls answerPending.
    bool hold = false;
    std::vector<std::function<void(int)>> pending;

    void ask(const PresenterQuestion &question, std::function<void(int)> answer) override
    {
        questions.append(question);
        if (hold) {
            pending.push_back(std::move(answer));
            return;
        }
        int index = defaultAnswer;
        if (!answers.empty()) {
            index = answers.front();
            answers.pop_front();
        }
        answer(index);
    }

    void chooseFile(const FileRequest &request, std::function<void(std::optional<QString>)> answer) override
    {
        fileRequests.append(request);
        std::optional<QString> path;
        if (!paths.empty()) {
            path = paths.front();
            paths.pop_front();
        }
        answer(path);
    }

    void chooseFiles(const FileRequest &request, std::function<void(QStringList)> answer) override
    {
        fileRequests.append(request);
        QStringList chosen;
        if (!pathLists.empty()) {
            chosen = pathLists.front();
            pathLists.pop_front();
        } else if (!paths.empty()) {
            if (paths.front())
                chosen = {*paths.front()};
            paths.pop_front();
        }
        answer(chosen);
    }

    // Answers the oldest held question.
    void answerPending(int index)
    {
        if (pending.empty())
            return;
        auto callback = std::move(pending.front());
        pending.erase(pending.begin());
        callback(index);
    }
};

} // namespace lark::test
