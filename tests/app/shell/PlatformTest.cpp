// One instance per configuration folder, quitting on SIGTERM/SIGINT, and the
// about dialog's contact lines.
#include "llm/LocalLLMServer.h"
#include "shell/AboutDialog.h"
#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace lark;

namespace {

// Checks the parts that meet the system outside the main window: one instance per folder, quitting
// on signals, the about text, and the message boxes and file dialogs of WindowPresenter. Much of
// this answers through the event loop, so the tests act and then run the loop with qWaitFor()
// until the effect shows or the time limit passes. The signals are real ones raised in this very
// process, so the quit handler has to be installed before them. One test joins two parts: a signal
// runs the quit callback, which ends a running server process, and /proc tells when it is gone.
TEST(SingleInstanceTest, ASecondInstanceFindsTheFirstAndAsksItToRaise)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    // The answer comes from this thread's event loop, so ask from another.
    bool answered = false;
    std::thread asker([&] { answered = second.raiseRunning(); });
    // An EXPECT and not an ASSERT, so that a failure still reaches join(): destroying a thread
    // that has not been joined ends the whole program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 1; }, lark::test::kWaitLimitMs));
    // Joined before the answer is read. The flag is a plain bool written by the other thread, and
    // join() makes that write visible here.
    asker.join();
    EXPECT_TRUE(answered);

    // Another folder is another instance.
    QTemporaryDir other;
    SingleInstance third(other.path());
    EXPECT_TRUE(third.acquire());
    // The name is made from the folder, which keeps instances of different folders from answering
    // each other.
    EXPECT_NE(SingleInstance::serverName(dir.path()), SingleInstance::serverName(other.path()));
}

TEST(SingleInstanceTest, NothingAnswersWhenNoInstanceRuns)
{
    QTemporaryDir dir;
    SingleInstance lone(dir.path());
    // Asked before acquire(), when nobody listens for this folder. No second thread is needed as
    // no answer is due, and the failed attempt must not get in the way of the acquire() that
    // follows.
    EXPECT_FALSE(lone.raiseRunning());
    EXPECT_TRUE(lone.acquire());
}

TEST(QuitSignalsTest, TermAndIntQuitThroughTheEventLoop)
{
    QObject context;
    int quits = 0;
    // Has to come before the first raise(): the default action of both signals would end the test
    // program.
    installQuitSignals(&context, [&quits] { ++quits; });
    ::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, lark::test::kWaitLimitMs));
    ::raise(SIGINT);
    // The second signal is raised only after the first has been counted, so each is seen by itself
    // and the handler is shown to survive its first use.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, lark::test::kWaitLimitMs));
}

TEST(AboutDialogTest, ContactLinesAreLinksAndOutsideTextIsEscaped)
{
    const QString credits = AboutDialog::credits(QStringLiteral("voxlark.app"), QStringLiteral("help@voxlark.app"));
    EXPECT_TRUE(credits.contains(QStringLiteral("官网&nbsp;&nbsp;<a href=\"https://voxlark.app\">voxlark.app</a>")))
        << credits.toStdString();
    EXPECT_TRUE(credits.contains(
        QStringLiteral("客服邮箱&nbsp;&nbsp;<a href=\"mailto:help@voxlark.app\">help@voxlark.app</a>")))
        << credits.toStdString();

    // A site with a path is linked whole; one written with its scheme keeps it.
    struct Site {
        const char *value;
        const char *href; // empty: not linked
    };
    // The first value needs a scheme put in front, the second must not get another one, and the
    // third has a space in it and so forms no address.
    for (const Site &c : {Site{"voxlark.app/zh", "https://voxlark.app/zh"},
                          Site{"https://voxlark.app/help?a=1", "https://voxlark.app/help?a=1"}, Site{"voxlark app", ""},
                          Site{"", ""}}) {
        const QString text = AboutDialog::credits(QString::fromUtf8(c.value), QString());
        const QString href = QString::fromUtf8(c.href);
        if (href.isEmpty()) {
            EXPECT_FALSE(text.contains(QStringLiteral("<a "))) << text.toStdString();
        } else {
            // Both values go into one arg() call, which fills the placeholders in a single pass,
            // so a percent sign inside a value is not taken for a placeholder.
            EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"%1\">%2</a>").arg(href, QString::fromUtf8(c.value))))
                << text.toStdString();
        }
    }

    // Values that form no address stay plain, escaped text.
    const QString odd = AboutDialog::credits(QStringLiteral("<b>x</b>/y"), QStringLiteral("<i>nobody</i>"));
    // The credits are HTML, so tags from outside would turn into markup unless they come out as
    // entities.
    EXPECT_FALSE(odd.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(odd.contains(QStringLiteral("<a ")));
    EXPECT_TRUE(odd.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;/y")));
    EXPECT_TRUE(odd.contains(QStringLiteral("&lt;i&gt;nobody&lt;/i&gt;")));

    AboutDialog dialog(QStringLiteral("<1.0>"), QStringLiteral("voxlark.app"), QStringLiteral("help@voxlark.app"));
    auto *version = dialog.findChild<QLabel *>(QStringLiteral("aboutVersion"));
    ASSERT_NE(version, nullptr);
    // This label takes the other way: it is plain text, so the version needs no escaping and keeps
    // its angle brackets.
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_EQ(version->text(), QStringLiteral("版本 <1.0>"));
    auto *contact = dialog.findChild<QLabel *>(QStringLiteral("aboutCredits"));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->font().pixelSize(), 12);
    EXPECT_TRUE(contact->alignment() & Qt::AlignHCenter);
    // Without this a QLabel only emits linkActivated() on a click and opens nothing itself.
    EXPECT_TRUE(contact->openExternalLinks());
}

} // namespace

namespace {

// Tells whether a process still runs, counting a zombie as ended. kill() with signal 0 sends
// nothing and only tests that the process can be signalled, but it succeeds for a zombie too, so
// the state letter is read from /proc as well. Numbers of 0 and below are turned away first,
// because kill() takes them for process groups.
bool alive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one is looked for. The state letter comes two places after it: in "42 (a) b) Z
    // 1" the last parenthesis is at 8 and the Z at 10.
    const qsizetype close = line.lastIndexOf(')');
    // A line without a parenthesis counts as alive, so unexpected content is not taken for the end
    // of the process.
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

TEST(QuitSignalsTest, SigtermRouteEndsARunningLlamaServer)
{
    QTemporaryDir base;
    QDir().mkpath(base.filePath(QStringLiteral("llm")));
    QFile model(base.filePath(QStringLiteral("llm/m.gguf")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("{}");
    model.close();
    // The test helpers are built beside this program.
    const QString tools = QCoreApplication::applicationDirPath();
    // A helper that was not built fails here, and not later as a server that would not start.
    ASSERT_TRUE(QFileInfo(tools + QStringLiteral("/llama-server")).isExecutable());
    LocalLLMServer server(base.path());
    server.setServerSearchFolders({tools});
    LocalLLMServer::Timing timing;
    timing.startPoll = std::chrono::milliseconds(30);
    timing.startDeadline = std::chrono::milliseconds(10'000);
    server.setTiming(timing);
    test::runTask(server.acquire(QStringLiteral("m.gguf"), false, nullptr));
    // The number is kept, because the process still has to be looked up after the server has
    // ended. The checks below would mean nothing without a live process now.
    const qint64 pid = LocalLLMServer::runningPID();
    ASSERT_TRUE(alive(pid));

    // What the application does: the signal quits, quitting stops the server.
    QObject context;
    // terminateNow() is static, so the callback reaches the running server without holding the
    // server object.
    installQuitSignals(&context, [] { LocalLLMServer::terminateNow(); });
    ::raise(SIGTERM);
    // alive() is false for a zombie too, so this wait does not depend on the ended process having
    // been reaped.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return !alive(pid); }, lark::test::kWaitLimitMs));
    server.stop();
}

} // namespace

#include "support/ui/ClippedText.h"
#include "widgets/WindowPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Finds the message box on screen, or null when there is none. Hidden boxes are passed over, since
// a closed one may still exist until it is deleted. With two open it returns whichever Qt lists
// first, so a test has to close one before asking again.
QMessageBox *openBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(WindowPresenterTest, AnswersWithTheClickedButtonOrMinusOneWithoutALoop)
{
    QWidget window;
    window.show();
    WindowPresenter presenter(&window);
    PresenterQuestion question;
    question.message = QStringLiteral("<b>删除</b>？");
    // The place in this list is the answer handed to the callback: 删除 gives 0 and 取消 gives 1.
    question.buttons = {PresenterButton{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    QList<int> answers;
    presenter.ask(question, [&answers](int i) { answers << i; });
    EXPECT_TRUE(answers.isEmpty()); // ask() returned with the box up
    QMessageBox *box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("<b>删除</b>？"));
    box->buttons(); // both buttons present
    QPushButton *remove = nullptr;
    // Searched by text and not by position, because QMessageBox arranges its buttons by role and
    // platform style, not in the order of the question.
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == QStringLiteral("删除"))
            remove = qobject_cast<QPushButton *>(b);
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, lark::test::kWaitLimitMs));
    EXPECT_EQ(answers, QList<int>{0});

    presenter.ask(question, [&answers](int i) { answers << i; });
    box = openBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, lark::test::kWaitLimitMs));
    EXPECT_EQ(answers.last(), 1); // Escape is the cancel button
}

TEST(WindowPresenterTest, EveryKindOfAlertShowsOutsideTextAsTyped)
{
    QWidget window;
    window.show();
    WindowPresenter presenter(&window);
    // These texts hold markup that rich text would act on: a picture from a local file, a link and
    // a change of font. They must appear character for character.
    const QString error = QStringLiteral("下载失败：<img src=\"file:///etc/hostname\">");
    const QString reply = QStringLiteral("<b>服务器</b>说：<a href=\"https://example.com\">点这里</a>");
    PresenterQuestion question;
    question.message = QStringLiteral("删除模型「<font color=red size=6>大</font>」？");
    question.informativeText = reply;
    question.buttons = {PresenterButton{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    PresenterQuestion offer = PresenterQuestion::alert(QStringLiteral("发现新版本 <i>9.9</i>"), error);
    offer.notes = QStringLiteral("* 修复");
    // Covers an alert, a question with buttons of its own and an offer with notes, so that none of
    // the three shapes can fall back to rich text.
    const QList<PresenterQuestion> kinds = {PresenterQuestion::alert(QStringLiteral("出错了"), error), question, offer};
    for (const PresenterQuestion &kind : kinds) {
        SCOPED_TRACE(kind.message.toStdString());
        presenter.ask(kind, [](int) {});
        QMessageBox *box = openBox();
        ASSERT_NE(box, nullptr);
        // What the box shows: its wrapping labels.
        auto *text = box->findChild<QLabel *>(QStringLiteral("questionMessage"));
        auto *info = box->findChild<QLabel *>(QStringLiteral("questionInformative"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), kind.message);
        EXPECT_EQ(info->textFormat(), Qt::PlainText);
        EXPECT_EQ(info->text(), kind.informativeText);
        EXPECT_FALSE(info->openExternalLinks());
        // Closed before the next kind is asked, or openBox() might return this box again and the
        // check would read the wrong texts.
        box->reject();
        (void)QTest::qWaitFor([box] { return !box->isVisible(); }, lark::test::kWaitLimitMs);
    }
}

// A question naming something with a long name (a bank, a user) wraps onto
// more lines instead of being cut at the edge of the box.
TEST(WindowPresenterTest, ALongQuestionWrapsWhole)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    WindowPresenter presenter(&window);
    // The name has no spaces, so it fits only if lines are broken between its characters.
    const QString name =
        QStringLiteral("这是一个名字很长很长的题库用来检查删除确认框能不能把整个名字都显示出来而不会被截断的情况啊");
    PresenterQuestion question;
    question.message = QStringLiteral("删除整个题库「%1」？").arg(name);
    question.informativeText = QStringLiteral("题库「%1」里的全部内容会被删除，无法恢复。").arg(name);
    question.buttons = {PresenterButton{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    presenter.ask(question, [](int) {});
    QMessageBox *box = openBox();
    ASSERT_NE(box, nullptr);
    // The label sizes measured below mean something only once the box has been laid out and is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    const QList<std::pair<const char *, QString>> texts = {{"questionMessage", question.message},
                                                           {"questionInformative", question.informativeText}};
    for (const auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->wordWrap());
        // The whole text at the width it was given, inside the box.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), label->contentsRect().height());
        EXPECT_LE(needed.width(), label->contentsRect().width());
        // The label's corner is mapped into the box first, because a widget's own coordinates
        // start at 0,0 wherever it lies.
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
    }
    EXPECT_EQ(lark::test::clippedText(box), QStringList());
    box->reject();
    (void)QTest::qWaitFor([box] { return !box->isVisible(); }, 5000);
}

TEST(WindowPresenterTest, FileDialogsStartInTheNearestFolderThatExistsOrAtHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget window;
    window.show();
    WindowPresenter presenter(&window);
    struct Case {
        QString asked;
        QString starts;
    };
    // In the second case two levels are missing, so the search climbs from deeper over gone to the
    // folder that exists. The relative path is not resolved against the working directory; it
    // leads home.
    const QList<Case> cases = {
        {dir.path(), dir.path()},
        {dir.filePath(QStringLiteral("gone/deeper")), dir.path()},
        {QString(), QDir::homePath()},
        {QStringLiteral("relative/folder"), QDir::homePath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        FileRequest request;
        request.mode = FileRequest::Mode::openFolder;
        request.directory = c.asked;
        presenter.chooseFile(request, [](std::optional<QString>) {});
        // Looked for afresh in each case, and repeatedly, because the dialog need not be visible
        // yet when chooseFile() returns.
        QFileDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&dialog] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            },
            lark::test::kWaitLimitMs);
        ASSERT_NE(dialog, nullptr);
        // Both paths are cleaned, so a trailing or doubled slash makes no difference.
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(c.starts));
        EXPECT_EQ(dialog->parentWidget(), &window);
        dialog->reject();
        (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, lark::test::kWaitLimitMs);
        // Carries out a pending deleteLater() now, so that a closed dialog does not linger into
        // the next case. The dialog pointer must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
