// Questions asked from coroutines are answered through callbacks, later or at
// once; a presenter that drops a question unanswered does not hang the asker.
#include "state/Presenter.h"
#include "support/CoroTest.h"
#include "support/FakePresenter.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace lark::test {
namespace {

// Forgets every question without answering it.
class DroppingPresenter : public Presenter {
public:
    // The callback is destroyed uncalled when this returns, so no answer can follow.
    void ask(const PresenterQuestion &, std::function<void(int)>) override {}
    void chooseFile(const FileRequest &, std::function<void(std::optional<QString>)>) override {}
};

TEST(PresenterTest, AnswersReachTheAwaitingCoroutine)
{
    FakePresenter presenter;
    presenter.answers = {1};
    PresenterQuestion q;
    q.message = QStringLiteral("删除用户「A」？");
    q.buttons = {{QStringLiteral("删除用户和全部数据"), PresenterButton::Role::destructive, false},
                 {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    // The number the presenter answers with comes back unchanged as the task's result.
    EXPECT_EQ(runTask(presenter.askAsync(q)), 1);
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0], q);

    // Answered later, from the event loop.
    presenter.hold = true;
    // The timer is set before runTask(), which returns only once the task is over. It fires when
    // the event loop runs, and by then the question is pending.
    QTimer::singleShot(0, [&presenter] { presenter.answerPending(0); });
    EXPECT_EQ(runTask(presenter.askAsync(q)), 0);

    presenter.paths = {QStringLiteral("/tmp/model.gguf")};
    FileRequest request;
    request.title = QStringLiteral("选择一个 GGUF 模型文件");
    EXPECT_EQ(runTask(presenter.chooseFileAsync(request)), QStringLiteral("/tmp/model.gguf"));
    // The single path went to the first request, so this one gets none, but it is still recorded
    // as the second.
    EXPECT_EQ(runTask(presenter.chooseFileAsync(request)), std::nullopt);
    EXPECT_EQ(presenter.fileRequests.size(), 2);

    // alert() is not awaited, so the test looks at the recorded question instead of a result.
    presenter.hold = false;
    presenter.alert(QStringLiteral("出错了"), QStringLiteral("x"));
    EXPECT_EQ(presenter.questions.last(), PresenterQuestion::alert(QStringLiteral("出错了"), QStringLiteral("x")));
    EXPECT_EQ(presenter.questions.last().buttons.size(), 1);
    EXPECT_EQ(presenter.questions.last().buttons[0].text, QStringLiteral("好"));
}

TEST(PresenterTest, ADroppedQuestionCountsAsDismissed)
{
    DroppingPresenter presenter;
    // -1 cannot be mistaken for a button, as 0 and 1 are real answers above. A dropped file
    // request gives the same nullopt as one without a path.
    EXPECT_EQ(runTask(presenter.askAsync(PresenterQuestion::alert(QStringLiteral("m")))), -1);
    EXPECT_EQ(runTask(presenter.chooseFileAsync(FileRequest{})), std::nullopt);
}

} // namespace
} // namespace lark::test
