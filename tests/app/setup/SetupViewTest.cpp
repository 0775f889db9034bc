/*
 * Drives the first-run setup screen through its real child widgets, found by object name, and
 * checks the outcome in three places: the widget texts, the saved configuration and the requests
 * the fixture's server received. A run goes from the choice (default or custom) through `begin` to
 * a list of download items, and ends by setting `setupCompleted`. Downloads finish asynchronously,
 * so tests queue server answers first, then start, then wait on a condition before reading
 * results. Two plain tests cover the text and width helpers without a view.
 */
#include "setup/SetupView.h"
#include "app/update/SetupFixture.h"
#include "setup/DownloadSources.h"
#include "setup/SetupCard.h"
#include "setup/SetupItemRow.h"
#include "setup/SetupOptionRow.h"
#include "setup/SetupParts.h"
#include "setup/SetupText.h"
#include "support/FieldLog.h"
#include "support/QtPrinters.h"
#include "widgets/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace lark;
using Step = SetupView::Step;
using State = SetupRunner::State;

namespace {

// Gives each test its own view on the inherited application state. Being a member of the derived
// class, `view` is destroyed before the members of the base class.
class SetupViewTest : public test::SetupFixture {
protected:
    std::unique_ptr<SetupView> view;

    // The base set-up has to run first, because the view is constructed from `*app`.
    void SetUp() override
    {
        SetupFixture::SetUp();
        view = std::make_unique<SetupView>(*app);
        // Reports 2^50 bytes free, so the disk of the machine running the tests cannot bring up a
        // space warning. The cast comes before the shift because a plain int is too narrow for it.
        // Tests about warnings install their own probe.
        view->setFreeSpaceProbe([] { return std::optional<qint64>(qint64(1) << 50); });
        quicken(view->runner());
        view->resize(900, 800);
        view->show();
    }

    // Looks a child up by object name and type. A failed lookup is recorded under that name but
    // does not end the test, and the null pointer goes back to the caller.
    template <class T = QWidget>
    T *find(const QString &name) const
    {
        T *w = view->findChild<T *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    QString text(const QString &name) const { return find<QLabel>(name)->text(); }
    // `isVisibleTo` asks whether the widget would be visible if the view were, so the answer
    // depends on what the view hides, not on whether the window system has mapped the window.
    bool shown(const QString &name) const { return find(name)->isVisibleTo(view.get()); }
    void click(const QString &name) const { find<QAbstractButton>(name)->click(); }
    // Waits for the saved flag rather than for a label or a step, so a true result means the
    // configuration itself was changed.
    bool completes() const
    {
        return test::waitUntil([&] { return app->config().setupCompleted; });
    }
    // The model of the profile with the built-in local id, or an empty string when no profile has
    // that id. Tests compare it before and after a run to see whether a local model was adopted.
    QString localProfileModel() const
    {
        for (const LLMProfile &p : app->config().llmProfiles)
            if (p.id == QString::fromUtf16(LocalLLM::profileID))
                return p.model;
        return {};
    }
    // Puts a file where the default local model is expected, without going through the runner or
    // the server.
    void installDefaultGguf() const
    {
        touch(LocalLLM::modelPath(SetupView::defaultLLM().file, app->configStore().directory()));
    }
};

} // namespace

namespace {

// The lines a label of `width` wraps `text` into, each as its text.
QStringList wrapped(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // `createLine` returns an invalid line once the text is used up, which ends the loop. The
    // width must be set before the line is read, since that is what decides how many characters it
    // takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The bound is strict: exactly 1.3 times the download is enough, one byte less warns. An unknown
// free space and an empty download give no warning.
TEST(SetupText, TheFreeSpaceWarning)
{
    // 3135 MB × 1.3 = 4075 MB (truncated) = 4,272,947,200 bytes.
    const qint64 threshold = 4272947200;
    EXPECT_FALSE(SetupText::spaceWarning(3135, threshold));
    EXPECT_EQ(SetupText::spaceWarning(3135, threshold - 1),
              QStringLiteral("磁盘剩余空间约 3.98 GB，可能不够，请先清理。"));
    EXPECT_FALSE(SetupText::spaceWarning(3135, std::nullopt)); // the volume could not be asked
    EXPECT_FALSE(SetupText::spaceWarning(0, 0));
    // 1 MB × 1.3 is truncated back to 1 MB, so 1024 bytes fall short. The amount is then written
    // in KB, where the case above used GB.
    EXPECT_EQ(SetupText::spaceWarning(1, 1024), QStringLiteral("磁盘剩余空间约 1 KB，可能不够，请先清理。"));
}

TEST_F(SetupViewTest, TheChoiceOffersTheRecommendedConfiguration)
{
    EXPECT_EQ(view->step(), Step::choose);
    EXPECT_EQ(view->asrChoice(), QStringLiteral("X-ASR-zh-en-960ms"));
    EXPECT_EQ(view->llmChoice(), QStringLiteral("MiniCPM5-2B-Q8_0.gguf"));
    EXPECT_EQ(text(QStringLiteral("defaultTotal")),
              QStringLiteral("将自动下载以上模型，共约 3.1 GB，完全离线运行，录音与转写不会上传。"));
    // On the card, its last line is more than a lone "传。".
    auto *total = find<QLabel>(QStringLiteral("defaultTotal"));
    // The label has no useful width until the layout has run, and wrapping at an earlier width
    // would say nothing about the card.
    ASSERT_TRUE(test::waitUntil([&] { return total->width() > 0 && total->width() <= SetupCard::contentWidth; }));
    const QStringList lines = wrapped(total->text(), total->font(), total->contentsRect().width());
    EXPECT_GT(lines.last().size(), 3) << lines.join(u'|').toStdString();
    EXPECT_FALSE(shown(QStringLiteral("defaultWarning")));
    auto *sources = find<DownloadSources>(QStringLiteral("chooseSources"));
    EXPECT_FALSE(sources->isOpen());

    // Too little room on the home volume: an orange line, the button stays.
    view->setFreeSpaceProbe([] { return std::optional<qint64>(1073741824); });
    // No wait is needed: setting the probe updates the warning at once. 1 GB is well below the
    // roughly 4 GB that a 3.1 GB download asks for with the 1.3 margin.
    EXPECT_TRUE(shown(QStringLiteral("defaultWarning")));
    EXPECT_EQ(text(QStringLiteral("defaultWarning")), QStringLiteral("磁盘剩余空间约 1 GB，可能不够，请先清理。"));
    EXPECT_TRUE(find(QStringLiteral("startDefault"))->isEnabled());

    // With both installed the total leaves them out.
    installDefaultGguf();
    installHub(); // the rescan redraws the card
    EXPECT_EQ(text(QStringLiteral("defaultTotal")),
              QStringLiteral("将自动下载以上模型，共约 0 MB，完全离线运行，录音与转写不会上传。"));
    // The probe still reports 1 GB, but with nothing left to fetch the warning goes away.
    EXPECT_FALSE(shown(QStringLiteral("defaultWarning")));
}

// No wrapped setup text ends on a line of a character or two: the width is
// narrowed just enough to give the last line more, never to add a line.
TEST(SetupParts, ALastLineIsNeverLeftWithACharacterOrTwo)
{
    const QFont font = larkMeta();
    const QString total = QStringLiteral("将自动下载以上模型，共约 3.1 GB，完全离线运行，录音与转写不会上传。");
    struct Case {
        const char *what;
        QString text;
    };
    // The cases cover the real sentence, a text of 32 characters plus a stop, one ending in two
    // odd characters, and a text short enough for a single line, which must be left alone.
    const Case cases[] = {
        {"the default total", total},
        {"a lone full stop", QStringLiteral("一").repeated(32) + QStringLiteral("。")},
        {"two lone characters", QStringLiteral("二").repeated(31) + QStringLiteral("三。")},
        {"one line", QStringLiteral("短句。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int width : {SetupCard::contentWidth, 400, 300}) {
            SCOPED_TRACE(width);
            const QStringList before = wrapped(c.text, font, width);
            const int chosen = SetupParts::widthWithoutLoneLastLine(c.text, font, width);
            EXPECT_LE(chosen, width);
            const QStringList after = wrapped(c.text, font, chosen);
            // Narrowing moves characters down to the last line. Taken too far it would push the
            // text onto an extra line, so the count must match the one at full width.
            EXPECT_EQ(after.size(), before.size());
            // Three characters or fewer on the last of several lines count as too few. With a
            // single line, or four or more on the last, the full width must come back unchanged.
            if (before.size() < 2 || before.last().size() > 3) {
                EXPECT_EQ(chosen, width); // nothing to mend
                continue;
            }
            EXPECT_GT(after.last().size(), 3) << after.join(u'|').toStdString();
        }
    }
    // A text that fills its first line exactly strands its stop at that width.
    const QString full = QStringLiteral("一").repeated(20);
    // The advance of 20 characters plus one pixel: all 20 fit, and the stop that follows has no
    // room.
    const int exact = QFontMetrics(font).horizontalAdvance(full) + 1;
    // Asserted because the checks below mean nothing unless the text really breaks in two at this
    // width.
    ASSERT_EQ(wrapped(full + QStringLiteral("。"), font, exact).size(), 2);
    const int mended = SetupParts::widthWithoutLoneLastLine(full + QStringLiteral("。"), font, exact);
    EXPECT_LT(mended, exact);
    // Of the 21 characters at least four must now be on the last line, which leaves at most 17 for
    // what stands above it.
    EXPECT_GT(wrapped(full + QStringLiteral("。"), font, mended).last().size(), 3);
}

// Follows the custom page through one visit: what is offered, how the total reacts to installed
// and deselected models, and that leaving the page loses nothing.
TEST_F(SetupViewTest, TheCustomChoiceListsStreamingModelsAndLocalFiles)
{
    installHub();
    click(QStringLiteral("customize"));
    EXPECT_EQ(view->step(), Step::custom);
    int asrRows = 0, llmRows = 0;
    // Rows of both groups are the same class, so the prefix of the object name tells them apart.
    // Each comparison adds 0 or 1 to its counter.
    for (SetupOptionRow *row : view->findChildren<SetupOptionRow *>()) {
        asrRows += row->objectName().startsWith(u"asr:");
        llmRows += row->objectName().startsWith(u"llm:");
    }
    EXPECT_EQ(asrRows, 11); // the offline kinds are not offered
    EXPECT_EQ(llmRows, 6);  // five files and "不下载本地模型"
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("asr:sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25")));
    auto *chosen = find<SetupOptionRow>(QStringLiteral("asr:") + hub.name);
    EXPECT_TRUE(chosen->isSelected());
    EXPECT_TRUE(chosen->isInstalled());
    EXPECT_FALSE(find<SetupOptionRow>(QStringLiteral("asr:") + archive.name)->isInstalled());
    // The speech model is installed and does not count: 3.1 GB for both, less its 580 MB, leaves
    // about 2.5 GB for the local model.
    EXPECT_EQ(text(QStringLiteral("customTotal")), QStringLiteral("将下载约 2.5 GB"));

    // Choosing no local model is a choice of its own: the row becomes selected while `llmChoice`
    // turns empty.
    click(QStringLiteral("llm:none"));
    EXPECT_FALSE(view->llmChoice());
    EXPECT_TRUE(find<SetupOptionRow>(QStringLiteral("llm:none"))->isSelected());
    EXPECT_FALSE(find<SetupOptionRow>(QStringLiteral("llm:MiniCPM5-2B-Q8_0.gguf"))->isSelected());
    EXPECT_EQ(text(QStringLiteral("customTotal")), QStringLiteral("所选模型都已安装，无需下载"));
    view->setFreeSpaceProbe([] { return std::optional<qint64>(0); });
    EXPECT_FALSE(shown(QStringLiteral("customWarning"))); // nothing to download never warns

    // Sends a real press and release to the row, where the `click` helper calls the button's slot
    // directly.
    QTest::mouseClick(find(QStringLiteral("asr:") + archive.name), Qt::LeftButton);
    EXPECT_EQ(view->asrChoice(), archive.name);
    EXPECT_EQ(text(QStringLiteral("customTotal")), QStringLiteral("将下载约 126 MB"));
    // The probe set above still reports zero bytes, so the first model that needs downloading
    // brings the warning back.
    EXPECT_TRUE(shown(QStringLiteral("customWarning")));

    // Back and forth keeps the choices.
    click(QStringLiteral("customBack"));
    EXPECT_EQ(view->step(), Step::choose);
    click(QStringLiteral("customize"));
    EXPECT_EQ(view->asrChoice(), archive.name);
    EXPECT_FALSE(view->llmChoice());
}

// There is no save button: typing alone must reach the configuration in memory, the file on disk
// and the same field on the other step.
TEST_F(SetupViewTest, MirrorEditsAreSavedAtOnce)
{
    auto *sources = find<DownloadSources>(QStringLiteral("chooseSources"));
    sources->findChild<QAbstractButton *>(QStringLiteral("sourcesToggle"))->click();
    EXPECT_TRUE(sources->isOpen());
    QLineEdit *field = sources->hfMirrorField();
    EXPECT_EQ(field->text(), server.baseUrl());
    field->setFocus();
    // The field starts out holding the fixture server's address. Selecting it all makes the typed
    // text replace it instead of being appended.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("https://hf-mirror.com"));
    EXPECT_EQ(app->config().hfMirror, QStringLiteral("https://hf-mirror.com"));
    EXPECT_EQ(makeState()->config().hfMirror, QStringLiteral("https://hf-mirror.com")); // on disk
    // The other step's copy follows.
    auto *other = find<DownloadSources>(QStringLiteral("customSources"));
    EXPECT_EQ(other->hfMirrorField()->text(), QStringLiteral("https://hf-mirror.com"));
    EXPECT_EQ(field->cursorPosition(), field->text().size());
}

// Asks the accessibility interface for the name, since a label merely standing next to a field
// does not show that assistive tools connect the two.
TEST_F(SetupViewTest, MirrorFieldsAreNamedByTheirLabels)
{
    auto *sources = find<DownloadSources>(QStringLiteral("customSources"));
    sources->setOpen(true);
    const std::pair<QLineEdit *, QString> fields[] = {
        {sources->mirrorField(), QStringLiteral("GitHub 加速前缀（可选）")},
        {sources->hfMirrorField(), QStringLiteral("Hugging Face 镜像（可选）")},
    };
    for (const auto &[field, name] : fields) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

TEST_F(SetupViewTest, SkippingCompletesWithoutADownload)
{
    const QString before = localProfileModel();
    // The log has to exist before the click, or the configuration change would pass unrecorded.
    test::FieldLog<AppState> changes(*app);
    click(QStringLiteral("skipSetup"));
    ASSERT_TRUE(completes());
    EXPECT_TRUE(changes.contains(AppState::Field::Config));
    EXPECT_EQ(localProfileModel(), before);
    // Skipping assigns no speech model to any module, leaves the local profile as it was and sends
    // nothing to the server.
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_FALSE(app->config()[module].asrModel);
    EXPECT_TRUE(server.requests().empty());
}

// With both files present the run still passes through `begin`, but ends without a request. The
// models are assigned exactly as after a download.
TEST_F(SetupViewTest, InstalledChoicesCompleteAtOnce)
{
    installHub();
    installGguf();
    view->begin(hub, gguf);
    ASSERT_TRUE(completes());
    EXPECT_EQ(text(QStringLiteral("statusLine")), QStringLiteral("准备好了"));
    EXPECT_FALSE(shown(QStringLiteral("cancelDownload")));
    EXPECT_FALSE(shown(QStringLiteral("retry")));
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_EQ(app->config()[module].asrModel, hub.name);
    EXPECT_EQ(localProfileModel(), gguf.file);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SetupViewTest, DownloadsShowProgressAndCompleteTheSetup)
{
    // The first answer for the encoder is cut short. Nothing below clicks retry, so completing
    // shows that the runner recovers from a broken transfer by itself.
    server.queue(encoderPath(), {.cutAfter = 50000});
    view->begin(hub, gguf);
    EXPECT_EQ(view->step(), Step::downloading);
    // Read straight after `begin`, with no waiting in between, so this is the text the step opens
    // with.
    EXPECT_EQ(text(QStringLiteral("statusLine")), QStringLiteral("正在准备模型…"));
    EXPECT_TRUE(shown(QStringLiteral("cancelDownload")));
    // The speech model comes first and the local model second. The title checks below and the
    // failure test rely on that order.
    const QList<SetupItemRow *> rows = view->findChildren<SetupItemRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("itemTitle"))->text(),
              QStringLiteral("语音识别 · X-ASR-zh-en-960ms"));
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("itemDetail"))->text(), QStringLiteral("580 MB"));
    EXPECT_EQ(rows[1]->findChild<QLabel *>(QStringLiteral("itemTitle"))->text(),
              QStringLiteral("本地 AI 评价 · Tiny-Q8_0"));

    ASSERT_TRUE(completes());
    EXPECT_EQ(text(QStringLiteral("statusLine")), QStringLiteral("准备好了"));
    // A finished row swaps its progress bar for a mark.
    for (SetupItemRow *row : view->findChildren<SetupItemRow *>()) {
        EXPECT_TRUE(row->findChild<QLabel *>(QStringLiteral("itemMark"))->isVisibleTo(view.get()));
        EXPECT_FALSE(row->findChild<QWidget *>(QStringLiteral("itemBar"))->isVisibleTo(view.get()));
    }
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_EQ(app->config()[module].asrModel, hub.name);
    EXPECT_EQ(localProfileModel(), gguf.file);
}

TEST_F(SetupViewTest, AFailureOffersRetrySkipAndBack)
{
    // The speech model arrives; the local file is refused.
    server.queue(ggufPath(), {.status = 404});
    const QString before = localProfileModel();
    view->begin(hub, gguf);
    // The retry button serves as the signal that the run has ended in failure. Only then are the
    // other buttons and the row messages settled.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("retry")); }));
    EXPECT_EQ(text(QStringLiteral("statusLine")), QStringLiteral("下载没有完成"));
    EXPECT_TRUE(shown(QStringLiteral("skipAfterFailure")));
    EXPECT_TRUE(shown(QStringLiteral("backAfterFailure")));
    EXPECT_FALSE(shown(QStringLiteral("cancelDownload")));
    const QList<SetupItemRow *> rows = view->findChildren<SetupItemRow *>();
    ASSERT_EQ(rows.size(), 2);
    auto *message = rows[1]->findChild<QLabel *>(QStringLiteral("itemMessage"));
    EXPECT_TRUE(message->isVisibleTo(view.get()));
    EXPECT_EQ(message->text(), QStringLiteral("下载失败（HTTP 404）"));
    // The message belongs to the item that failed, so the speech model's row shows none.
    EXPECT_FALSE(rows[0]->findChild<QLabel *>(QStringLiteral("itemMessage"))->isVisibleTo(view.get()));

    // "返回" keeps the failed list; starting again from the choice rebuilds it.
    click(QStringLiteral("backAfterFailure"));
    EXPECT_EQ(view->step(), Step::choose);
    EXPECT_EQ(view->runner().items()[1].state, State::failed(QStringLiteral("下载失败（HTTP 404）")));
    // The 404 was queued once and is used up, so the same choice now succeeds.
    view->begin(hub, gguf);
    ASSERT_TRUE(test::waitUntil([&] { return !view->runner().isRunning(); }));
    ASSERT_TRUE(completes());
    EXPECT_EQ(localProfileModel(), gguf.file);
    // Guards the check above: had the profile named this file from the start, finding it there
    // would prove nothing.
    EXPECT_NE(before, gguf.file);
}

TEST_F(SetupViewTest, RetryDownloadsWhatFailed)
{
    server.queue(encoderPath(), {.status = 404});
    // Without a local model the list holds the speech model alone, so the failure and the retry
    // both concern the encoder.
    view->begin(hub, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("retry")); }));
    EXPECT_FALSE(app->config().setupCompleted);
    click(QStringLiteral("retry"));
    ASSERT_TRUE(completes());
    // One request was refused and one came from the retry.
    EXPECT_EQ(server.count(encoderPath()), 2);
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_EQ(app->config()[module].asrModel, hub.name);
}

// A partial result counts: the speech model that arrived is assigned to every module, while the
// refused local model leaves its profile untouched.
TEST_F(SetupViewTest, SkippingAfterAFailureKeepsWhatArrived)
{
    server.queue(ggufPath(), {.status = 404});
    const QString before = localProfileModel();
    view->begin(hub, gguf);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("skipAfterFailure")); }));
    click(QStringLiteral("skipAfterFailure"));
    ASSERT_TRUE(completes());
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_EQ(app->config()[module].asrModel, hub.name);
    EXPECT_EQ(localProfileModel(), before);
}

TEST_F(SetupViewTest, CancelReturnsToTheChoiceWithTheSameChoices)
{
    // The answer is held after its first part, so the download is still running when cancel is
    // clicked.
    server.queue(encoderPath(), {.cutAfter = 1000, .held = true});
    click(QStringLiteral("customize"));
    click(QStringLiteral("llm:none"));
    click(QStringLiteral("startCustom"));
    EXPECT_EQ(view->step(), Step::downloading);
    ASSERT_EQ(view->runner().items().size(), 1);
    // Cancelling before the request reaches the server would test a run that had not begun to
    // transfer.
    ASSERT_TRUE(test::waitUntil([&] { return server.count(encoderPath()) > 0; }));
    click(QStringLiteral("cancelDownload"));
    EXPECT_EQ(view->step(), Step::choose);
    // The view returns to the choice at once, but the runner may take longer to stop, so its items
    // are read only after it has.
    ASSERT_TRUE(test::waitUntil([&] { return !view->runner().isRunning(); }));
    // A cancelled item goes back to pending rather than to failed.
    EXPECT_EQ(view->runner().items().front().state, State::pending());
    EXPECT_FALSE(app->config().setupCompleted);
    EXPECT_EQ(view->asrChoice(), hub.name);
    EXPECT_FALSE(view->llmChoice());

    // Starting again: a new list, downloaded to the end.
    click(QStringLiteral("customize"));
    click(QStringLiteral("startCustom"));
    ASSERT_TRUE(completes());
    // With no local model chosen, the profile keeps the model it has by default.
    EXPECT_EQ(localProfileModel(), LocalLLM::profile().model);
}

// An empty list counts as finished, so setup completes instead of waiting for a download that
// never comes.
TEST_F(SetupViewTest, NothingToDownloadCompletesAtOnce)
{
    view->begin(std::nullopt, std::nullopt);
    EXPECT_TRUE(view->runner().items().isEmpty());
    ASSERT_TRUE(completes());
}

TEST_F(SetupViewTest, ReturnStartsTheStepsMainAction)
{
    click(QStringLiteral("customize"));
    click(QStringLiteral("llm:none"));
    QApplication::setActiveWindow(view.get());
    // The back button holds the focus on purpose: Return must start the download even there, not
    // go back. The window is activated first because keyboard focus belongs to the active window.
    find(QStringLiteral("customBack"))->setFocus();
    QTest::keyClick(find(QStringLiteral("customBack")), Qt::Key_Return);
    EXPECT_EQ(view->step(), Step::downloading);
    ASSERT_TRUE(completes());
}

TEST_F(SetupViewTest, ANewStartIsJudgedOnItsOwnListNotOnAnEarlierOne)
{
    // What a cancel during an unpack leaves behind: the step is back at the
    // choice while the earlier list (a streaming archive, no local model)
    // went on to the end, all done.
    for (const char *name : {"encoder.int8.onnx", "decoder.onnx", "joiner.int8.onnx", "tokens.txt"})
        touch(QDir(modelsDir()).filePath(archive.name + QLatin1Char('/') + QLatin1String(name)), pattern(6000, 3));
    // Started on the runner directly, past the view's `begin`, so the step stays at the choice and
    // setup is not completed.
    view->runner().start(archive, std::nullopt, *app);
    ASSERT_TRUE(test::waitUntil([&] { return !view->runner().isRunning(); }));
    // Together with the next two checks this pins the starting point: a finished list, the view
    // still at the choice, and setup not completed.
    ASSERT_TRUE(view->runner().allDone());
    ASSERT_EQ(view->step(), Step::choose);
    EXPECT_FALSE(app->config().setupCompleted);

    // Another choice: its own downloads run, and setup completes with them.
    view->begin(hub, gguf);
    EXPECT_EQ(view->step(), Step::downloading);
    ASSERT_TRUE(completes());
    for (ModuleKind module : moduleKind::allCases())
        EXPECT_EQ(app->config()[module].asrModel, hub.name);
    EXPECT_EQ(localProfileModel(), gguf.file);
    // Comparing the content shows that the second list was really downloaded, not passed as done
    // on the strength of the first.
    EXPECT_EQ(readAll(ggufFile()), ggufBody);
}
