/*
 * Drives the local-model settings section through its own widgets and checks the outcome on disk,
 * in the widgets and in what the test presenter recorded. A test calls make(), which builds the
 * section over the fixture's application state with its mirror set to a local file server; files
 * that must be there from the start go in with start() and install() beforehand. Widgets are found
 * by object name, so those names are part of what the tests depend on. Downloads and imports go on
 * after the click returns, so the tests wait on files() before judging the end state.
 */
#include "SettingsFixture.h"

#include "llm/LocalLLM.h"
#include "models/ModelDownloader.h"
#include "settings/LocalLLMSection.h"
#include "state/LocalModelFiles.h"
#include "support/EventWait.h"
#include "support/FileTestServer.h"
#include "support/TextFixtures.h"
#include "util/ByteSize.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace lark::test {
using lark::test::utf8;

namespace {

// The section's callbacks write to stops and revealed, and its downloads talk to server. section
// is declared last, so it is destroyed first, while those members still exist.
class LocalLLMSectionTest : public SettingsTest {
protected:
    FileTestServer server;
    QStringList revealed;
    // Counts runs of the callback given to LocalModelFiles::create. The deletion test expects 0
    // after two refused questions and 1 after a confirmed one.
    int stops = 0;
    std::unique_ptr<LocalLLMSection> section;

    // Asks LocalLLM for the directory, so the test and the section agree on the place. It
    // dereferences fx.app, so start() must have run.
    QString folder() const { return LocalLLM::directory(fx.app->configStore().directory()); }

    // Writes a file of exactly size bytes straight into the folder without telling the section,
    // hence the calls before make(). A failed open leaves this helper but not the calling test.
    void install(const QString &name, int size)
    {
        QDir().mkpath(folder());
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'g'));
    }

    // Reuses an application the test has already started, which keeps files installed before the
    // call in play, and starts one otherwise. The mirror is set before the section exists.
    LocalLLMSection &make()
    {
        AppState &state = fx.app ? *fx.app : start();
        AppConfig c = state.config();
        c.hfMirror = server.baseUrl();
        state.setConfig(c);
        auto files = LocalModelFiles::create(state, [this] { ++stops; });
        // The wait ignores its argument and returns 1, so repeated attempts do not back off for
        // longer and longer.
        files->downloader().setRetryWait([](double) { return 1; });
        section = std::make_unique<LocalLLMSection>(state, presenter, files);
        section->setReveal([this](const QString &path) { revealed.append(path); });
        section->resize(640, 900);
        return *section;
    }

    QWidget *row(const QString &file) const { return section->findChild<QWidget *>(utf8("llmRow:") + file); }
    // Rows reuse child names such as "download" and "running", so the row is found first and the
    // child inside it. The result is null when the row, or a child of that name and type, is
    // missing.
    template <class T>
    T *in(const QString &rowName, const char *name) const
    {
        QWidget *r = section->findChild<QWidget *>(rowName);
        return r ? r->findChild<T *>(utf8(name)) : nullptr;
    }
    QPushButton *download(const QString &file) const { return in<QPushButton>(utf8("llmRow:") + file, "download"); }
    QPushButton *customDownload() const { return section->findChild<QPushButton *>(utf8("llmCustomDownload")); }
    QPushButton *importButton() const { return section->findChild<QPushButton *>(utf8("llmImport")); }
    QLineEdit *field(const char *name) const { return section->findChild<QLineEdit *>(utf8(name)); }

    // Clears first so that insert() leaves just the new text. With an empty text the field ends up
    // empty, which the last row of the validity table uses.
    void type(const char *fieldName, const QString &text)
    {
        QLineEdit *f = field(fieldName);
        f->clear();
        f->insert(text);
    }
};

} // namespace

TEST_F(LocalLLMSectionTest, EmptyFolderShowsTheEmptyTextAndEveryDownload)
{
    make();
    // The section is not shown in these tests, so isVisible() would be false for everything.
    // isHidden() reads the widget's own hidden flag and works without a window.
    EXPECT_FALSE(section->findChild<QLabel *>(utf8("llmEmpty"))->isHidden());
    for (const LocalLLMModel &m : LocalLLM::recommended()) {
        ASSERT_NE(row(m.file), nullptr) << m.file.toStdString();
        EXPECT_FALSE(download(m.file)->isHidden());
        EXPECT_TRUE(download(m.file)->isEnabled());
        EXPECT_TRUE(in<QLabel>(utf8("llmRow:") + m.file, "installed")->isHidden());
        EXPECT_TRUE(in<QWidget>(utf8("llmRow:") + m.file, "running")->isHidden());
    }
    EXPECT_TRUE(importButton()->isEnabled());
    EXPECT_FALSE(section->isCustomOpen());
    // The row's caption: whole megabytes, then the note.
    const LocalLLMModel &first = LocalLLM::recommended().front();
    bool found = false;
    // Looks for the exact caption among all labels of the row, so the check does not depend on the
    // caption's object name.
    for (QLabel *label : row(first.file)->findChildren<QLabel *>())
        found = found || label->text() == utf8("2555 MB · 默认。中文好、速度快，评价与润色够用（Q8，约 2.7 GB）");
    EXPECT_TRUE(found);
}

// start() comes first because install() needs the folder path, and make() comes last so that the
// section finds both files when it is built.
TEST_F(LocalLLMSectionTest, InstalledFilesHaveRowsAndMarkTheirRecommendedModel)
{
    start();
    const QString qwen = LocalLLM::recommended().at(2).file;
    install(qwen, 2500);
    // The upper-case ending checks that .GGUF is accepted as well as .gguf, and that the row keeps
    // the file's own spelling in its name.
    install(utf8("mine.GGUF"), 1200);
    make();
    EXPECT_TRUE(section->findChild<QLabel *>(utf8("llmEmpty"))->isHidden());
    EXPECT_FALSE(in<QLabel>(utf8("llmRow:") + qwen, "installed")->isHidden());
    EXPECT_TRUE(download(qwen)->isHidden());
    EXPECT_EQ(in<QLabel>(utf8("llmFile:mine.GGUF"), "size")->text(), byteSize::text(1200));

    QToolButton *reveal = in<QToolButton>(utf8("llmFile:mine.GGUF"), "reveal");
    EXPECT_EQ(reveal->toolTip(), utf8("在文件管理器中显示"));
    EXPECT_EQ(reveal->accessibleName(), utf8("在文件管理器中显示 mine.GGUF"));
    reveal->click();
    // Comparing the whole list proves both the full path and that one click made one call.
    EXPECT_EQ(revealed, QStringList{QDir(folder()).filePath(utf8("mine.GGUF"))});
}

TEST_F(LocalLLMSectionTest, DeletionAsksFirstAndOnlyDeleteRemoves)
{
    start();
    install(utf8("mine.gguf"), 1200);
    make();
    QToolButton *trash = in<QToolButton>(utf8("llmFile:mine.gguf"), "delete");
    EXPECT_EQ(trash->accessibleName(), utf8("删除 mine.gguf"));
    // Answers are button indexes, used up in order: 1 is the cancel button and -1 stands for no
    // button at all. Both must leave the file alone.
    presenter.answers = {1, -1};
    trash->click();
    trash->click();
    ASSERT_EQ(presenter.questions.size(), 2);
    EXPECT_EQ(presenter.questions.front().message, utf8("删除本地模型「mine.gguf」？"));
    EXPECT_EQ(presenter.questions.front().informativeText,
              utf8("会删除这个模型文件，需要时可以重新下载。用到它的 LLM 档案会提示未安装。"));
    ASSERT_EQ(presenter.questions.front().buttons.size(), 2);
    EXPECT_EQ(presenter.questions.front().buttons.at(0).text, utf8("删除"));
    EXPECT_EQ(presenter.questions.front().buttons.at(0).role, PresenterButton::Role::destructive);
    EXPECT_EQ(presenter.questions.front().buttons.at(1).role, PresenterButton::Role::cancel);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(utf8("mine.gguf"))));

    presenter.answers = {0};
    trash->click();
    // The stop callback has run once, for the confirmed deletion. The checks below follow without
    // a wait, so the file and its row must be gone when click() returns; trash belonged to that
    // row and must not be used again.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(utf8("mine.gguf"))));
    EXPECT_EQ(section->findChild<QWidget *>(utf8("llmFile:mine.gguf")), nullptr);
    EXPECT_FALSE(section->findChild<QLabel *>(utf8("llmEmpty"))->isHidden());
}

TEST_F(LocalLLMSectionTest, TheCustomDownloadButtonFollowsTheValidityRule)
{
    make();
    // Outer white space is ignored, including U+3000 and U+00A0, and empty path parts are dropped:
    // "/Qwen//Qwen3-GGUF/" still gives the two parts Qwen and Qwen3-GGUF. A space inside, one
    // part, three parts, a slash in the file name or another extension turns the button off.
    const struct {
        const char *repo;
        const char *file;
        bool enabled;
    } cases[] = {
        {"Qwen/Qwen3-1.7B-GGUF", "Qwen3-1.7B-Q8_0.gguf", true},
        {"\u3000Qwen/Qwen3-GGUF\t", " x.GGUF\u00a0", true},
        {"/Qwen//Qwen3-GGUF/", "x.gguf", true},
        {"Qwen/Qwen3 GGUF", "x.gguf", false},
        {"Qwen", "x.gguf", false},
        {"a/b/c", "x.gguf", false},
        {"o/r", "d/x.gguf", false},
        {"o/r", "x.bin", false},
        {"", "", false},
    };
    for (const auto &c : cases) {
        type("llmCustomRepo", utf8(c.repo));
        type("llmCustomFile", utf8(c.file));
        EXPECT_EQ(customDownload()->isEnabled(), c.enabled) << c.repo << " | " << c.file;
    }
    EXPECT_EQ(field("llmCustomRepo")->placeholderText(), utf8("Qwen/Qwen3-1.7B-GGUF"));
    EXPECT_EQ(field("llmCustomFile")->placeholderText(), utf8("Qwen3-1.7B-Q8_0.gguf"));
}

TEST_F(LocalLLMSectionTest, WhileBusyEveryDownloadAndImportIsDisabledButInstalledRowsWork)
{
    start();
    install(utf8("mine.gguf"), 1200);
    make();
    const LocalLLMModel model = LocalLLM::recommended().at(3);
    // The path the download requests from the mirror. The server is keyed by it, so it has to
    // match the request exactly.
    const std::string target = ("/" + model.repo + "/resolve/main/" + model.file).toStdString();
    server.addFile(target, QByteArray(400000, 'q'));
    // The response stops after 1000 of the 400000 bytes and is then held, which keeps the download
    // running with some progress until the test cancels it.
    server.queue(target, {.cutAfter = 1000, .held = true});
    section->setCustomOpen(true);
    type("llmCustomRepo", utf8("o/r"));
    // The repository differs from the model's and the name has white space around it, so the
    // custom row must recognise the running download by the trimmed file name alone.
    type("llmCustomFile", utf8(" ") + model.file + utf8("\t"));

    download(model.file)->click();
    ASSERT_TRUE(section->files().isBusy());
    ASSERT_TRUE(waitUntil([&] { return section->files().llmProgress() > 0; }));
    // The running row and the custom row of the same name show the download.
    EXPECT_TRUE(download(model.file)->isHidden());
    EXPECT_FALSE(in<QWidget>(utf8("llmRow:") + model.file, "running")->isHidden());
    EXPECT_EQ(in<QProgressBar>(utf8("llmRow:") + model.file, "progress")->minimumWidth(), 80);
    EXPECT_EQ(in<QProgressBar>(utf8("llmRow:") + model.file, "progress")->maximumWidth(), 80);
    EXPECT_GT(in<QProgressBar>(utf8("llmRow:") + model.file, "progress")->value(), 0);
    EXPECT_TRUE(customDownload()->isHidden());
    EXPECT_FALSE(in<QWidget>(utf8("llmCustomRow"), "running")->isHidden());
    for (const LocalLLMModel &m : LocalLLM::recommended()) {
        if (m.file != model.file) {
            EXPECT_FALSE(download(m.file)->isEnabled()) << m.file.toStdString();
        }
    }
    EXPECT_FALSE(importButton()->isEnabled());
    // With another name the custom row no longer stands for the running download: its button comes
    // back, but stays disabled while files() is busy.
    type("llmCustomFile", utf8("other.gguf"));
    EXPECT_FALSE(customDownload()->isHidden());
    EXPECT_FALSE(customDownload()->isEnabled());
    EXPECT_TRUE(in<QToolButton>(utf8("llmFile:mine.gguf"), "reveal")->isEnabled());
    EXPECT_TRUE(in<QToolButton>(utf8("llmFile:mine.gguf"), "delete")->isEnabled());
    in<QToolButton>(utf8("llmFile:mine.gguf"), "reveal")->click();
    EXPECT_EQ(revealed.size(), 1);

    in<QPushButton>(utf8("llmRow:") + model.file, "cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !section->files().isBusy(); }));
    // A cancel by the user is not reported as an error. The custom button is enabled again too,
    // since o/r with other.gguf is a valid pair.
    EXPECT_FALSE(app().lastError());
    EXPECT_FALSE(download(model.file)->isHidden());
    EXPECT_TRUE(download(model.file)->isEnabled());
    EXPECT_TRUE(importButton()->isEnabled());
    EXPECT_TRUE(customDownload()->isEnabled());
}

TEST_F(LocalLLMSectionTest, ImportAsksForAGgufFileAndCopiesIt)
{
    start();
    const QString chosen = QDir(fx.root()).filePath(utf8("Downloads/Picked.gguf"));
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'p'));
    // Closing flushes the 3000 bytes to disk before the import reads the file.
    f.close();
    make();
    // The first dialog is dismissed (nullopt) and must start nothing; the second returns the path.
    presenter.paths = {std::nullopt, chosen};
    importButton()->click();
    EXPECT_FALSE(section->files().isBusy());
    importButton()->click();
    ASSERT_EQ(presenter.fileRequests.size(), 2);
    EXPECT_EQ(presenter.fileRequests.front().title, utf8("选择一个 GGUF 模型文件"));
    EXPECT_EQ(presenter.fileRequests.front().mode, FileRequest::Mode::openFile);
    ASSERT_TRUE(waitUntil([&] { return !section->files().isBusy(); }));
    EXPECT_FALSE(app().lastError());
    EXPECT_NE(section->findChild<QWidget *>(utf8("llmFile:Picked.gguf")), nullptr);
    // The source is still in place, so the import copies and does not move.
    EXPECT_TRUE(QFile::exists(chosen));
}

} // namespace lark::test
