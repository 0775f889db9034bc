/*
 * Checks the local language model support: its catalogue and profiles, how model files are found
 * and listed, how download addresses are built, and where the llama-server program is searched
 * for. The expected values are mostly literal tables or files written into temporary folders.
 * Environment variables steer much of the behaviour and belong to the whole process, so ScopedEnv
 * sets them and restores them when its scope ends; nested scopes must therefore unwind in reverse
 * order. The tests of files share a fixture that replaces HOME and clears LARK_LLM_MODEL, which
 * keeps the user's own settings out of the results.
 */
#include "llm/LocalLLM.h"
#include "support/TextFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;

namespace lark {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of LocalLLMFile. A failed list comparison then prints entries such as "m9.gguf:4" instead of raw
// bytes.
void PrintTo(const LocalLLMFile &f, std::ostream *os)
{
    *os << f.name.toStdString() << ":" << f.size;
}
} // namespace lark

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty but non-null one sets it to nothing.
    // Whether the variable existed is recorded in the initialiser, before the body changes it.
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        // qgetenv returns an empty array both for an unset variable and for an empty one, so the
        // old text alone could not tell the destructor which state to restore; m_had does.
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    // Runs on early returns from a failed ASSERT too, so one failing test does not pass its
    // environment on to the next.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the old value a second time, at whatever later moment it was destroyed.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // The pointer is stored without copying the text, so the name must outlive the object. The
    // tests pass string literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Creates the parent folders and fills the file with size bytes; a size of 0 gives an existing,
// empty file. A failed ASSERT leaves just this helper, so the calling test carries on after the
// failure is recorded.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'g'));
}

// Member order matters: home has to exist before tempHome reads its path, and destruction in
// reverse puts HOME back before the folder is deleted.
class LocalLLMFiles : public ::testing::Test {
protected:
    QTemporaryDir base;
    QTemporaryDir home;
    // The null string unsets the variable, so a model named in the developer's environment cannot
    // show up in the listings. Tests that need it set open a further ScopedEnv on top.
    ScopedEnv noModel{"LARK_LLM_MODEL", QString()};
    ScopedEnv tempHome{"HOME", home.path()};

    // Builds a path in the folder where models are looked for below the base; it creates nothing.
    QString llm(const QString &name) const { return base.path() + utf8("/llm/") + name; }
};

} // namespace

TEST(LocalLLMCatalogue, ConstantsAndRecommendedModels)
{
    EXPECT_EQ(QString::fromUtf16(LocalLLM::profileID), utf8("builtin-local"));
    EXPECT_EQ(QString::fromUtf16(LocalLLM::defaultFile), utf8("MiniCPM5-2B-Q8_0.gguf"));
    const auto &models = LocalLLM::recommended();
    // Stops the test here on a wrong count, because the lines below index up to models[4].
    ASSERT_EQ(models.size(), 5);
    EXPECT_EQ(models.first().file, QString::fromUtf16(LocalLLM::defaultFile));
    // Sizes and titles are parallel to the catalogue order. A title is the file name without its
    // ending: "MiniCPM5-2B-Q8_0.gguf" gives "MiniCPM5-2B-Q8_0".
    const qint64 sizesMB[] = {2555, 1488, 2381, 2007, 4794};
    const char *titles[] = {"MiniCPM5-2B-Q8_0", "MiniCPM5-2B-Q4_K_M", "Qwen3-4B-Q4_K_M", "qwen2.5-3b-instruct-q4_k_m",
                            "Qwen3-8B-Q4_K_M"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(models[i].sizeMB(), sizesMB[i]) << i;
        EXPECT_EQ(models[i].title(), utf8(titles[i])) << i;
        EXPECT_EQ(models[i].id(), models[i].file);
    }
    EXPECT_EQ(models[3].repo, utf8("Qwen/Qwen2.5-3B-Instruct-GGUF"));
    EXPECT_EQ(models[4].note, utf8("Qwen3 8B，效果最好，需要约 8 GB 内存，生成较慢"));
}

TEST(LocalLLMCatalogue, Profiles)
{
    // Without a third argument the display name is derived from the file: the prefix "本地 · "
    // followed by the title.
    const LLMProfile p = LocalLLM::profile(utf8("Qwen3-4B-Q4_K_M.gguf"), utf8("ID-1"));
    EXPECT_EQ(p.id, utf8("ID-1"));
    EXPECT_EQ(p.name, utf8("本地 · Qwen3-4B-Q4_K_M"));
    EXPECT_TRUE(p.baseURL.isEmpty());
    EXPECT_TRUE(p.apiKey.isEmpty());
    EXPECT_EQ(p.model, utf8("Qwen3-4B-Q4_K_M.gguf"));
    EXPECT_TRUE(p.stream);
    EXPECT_TRUE(p.local);
    EXPECT_FALSE(p.thinking);
    // An empty name that is passed explicitly is kept; it does not bring back the derived one.
    EXPECT_EQ(LocalLLM::profile(utf8("a.gguf"), utf8("x"), utf8("")).name, utf8(""));

    const LLMProfile builtIn = LocalLLM::profile();
    // Comparing whole profiles pins the three default arguments at once: file, identifier and
    // display name.
    EXPECT_EQ(builtIn, LocalLLM::profile(utf8("MiniCPM5-2B-Q8_0.gguf"), utf8("builtin-local"), utf8("内置本地模型")));
}

TEST_F(LocalLLMFiles, InstalledOnlyForPlainNamesOfNonEmptyRegularFiles)
{
    writeFile(llm(utf8("ok.gguf")), 10);
    writeFile(llm(utf8("empty.gguf")), 0);
    QDir().mkpath(llm(utf8("d.gguf")));
    // This file really exists where "../a/b.gguf" leads from the llm folder, since base/llm/../a
    // is base/a. A false result for that name therefore shows that the name itself is refused, not
    // that the file was absent.
    writeFile(base.path() + utf8("/a/b.gguf"), 10);
    const struct {
        const char *file;
        bool installed;
    } cases[] = {
        {"ok.gguf", true},   {"empty.gguf", false}, {"missing.gguf", false},
        {"d.gguf", false},   {"", false},           {"../a/b.gguf", false},
        {"a/b.gguf", false}, {".", false},          {"..", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalLLM::isInstalled(utf8(c.file), base.path()), c.installed) << c.file;
}

TEST_F(LocalLLMFiles, ListingFiltersSortsAndPrefersTheFolder)
{
    // The sizes differ from one another, so a wrong entry in the result also shows which file it
    // came from.
    writeFile(llm(utf8("m10.gguf")), 3);
    writeFile(llm(utf8("m9.gguf")), 4);
    writeFile(llm(utf8("Qwen3-8B-Q4_K_M.gguf")), 5);
    writeFile(llm(utf8("Qwen3-4B-Q4_K_M.gguf")), 6);
    writeFile(llm(utf8("Model.GGUF")), 7);
    writeFile(llm(utf8(".hidden.gguf")), 8);
    writeFile(llm(utf8("zero.gguf")), 0);
    writeFile(llm(utf8("notes.txt")), 9);
    writeFile(llm(utf8("same.gguf")), 11);
    QDir().mkpath(llm(utf8("folder.gguf")));
    // Same name as the file in the folder but 99 bytes instead of 11, which tells the two apart in
    // the listing.
    writeFile(home.path() + utf8("/m/same.gguf"), 99);

    // The "~" is expanded with the temporary HOME of the fixture.
    ScopedEnv env("LARK_LLM_MODEL", utf8("~/m/same.gguf"));
    // The order ignores case and compares digit runs as numbers: m9 comes before m10, and
    // Model.GGUF follows both although a capital M has the lower character code. The ending also
    // matches in capitals. The empty file, the text file and the directory are left out, but a
    // leading dot is no reason to hide a model.
    const QList<LocalLLMFile> expected{
        {utf8(".hidden.gguf"), 8},
        {utf8("m9.gguf"), 4},
        {utf8("m10.gguf"), 3},
        {utf8("Model.GGUF"), 7},
        {utf8("Qwen3-4B-Q4_K_M.gguf"), 6},
        {utf8("Qwen3-8B-Q4_K_M.gguf"), 5},
        {utf8("same.gguf"), 11},
    };
    EXPECT_EQ(LocalLLM::installedFiles(base.path()), expected);
    // The listing shows the folder's file, but the model loaded under that
    // name is the one the environment names.
    EXPECT_EQ(LocalLLM::modelPath(utf8("same.gguf"), base.path()), home.path() + utf8("/m/same.gguf"));
}

TEST_F(LocalLLMFiles, EnvironmentModelStandsInForItsName)
{
    writeFile(home.path() + utf8("/m/x.gguf"), 5);
    // No llm folder is created in this test, so whatever is listed or installed can come from the
    // environment alone.
    ScopedEnv env("LARK_LLM_MODEL", utf8("~/m/x.gguf"));
    EXPECT_EQ(LocalLLM::modelPath(utf8("x.gguf"), base.path()), home.path() + utf8("/m/x.gguf"));
    // A name other than the environment's gets the ordinary path in the folder, even though no
    // such file exists; modelPath does not check for one.
    EXPECT_EQ(LocalLLM::modelPath(utf8("y.gguf"), base.path()), base.path() + utf8("/llm/y.gguf"));
    EXPECT_TRUE(LocalLLM::isInstalled(utf8("x.gguf"), base.path()));
    EXPECT_EQ(LocalLLM::installedFiles(base.path()), (QList<LocalLLMFile>{{utf8("x.gguf"), 5}}));

    // An environment file that is not a GGUF, or empty, is not listed.
    writeFile(home.path() + utf8("/m/x.bin"), 5);
    // Lies on top of the earlier ScopedEnv and is destroyed first, so the value set there returns
    // before the fixture's own state does. This path is absolute, so no "~" is involved.
    ScopedEnv other("LARK_LLM_MODEL", home.path() + utf8("/m/x.bin"));
    EXPECT_TRUE(LocalLLM::installedFiles(base.path()).isEmpty());
}

TEST_F(LocalLLMFiles, UnreadableFolderListsNothing)
{
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(LocalLLM::installedFiles(base.path() + utf8("/nowhere")).isEmpty());
}

TEST(LocalLLMDownload, AddressesJoinEndpointRepoAndFile)
{
    const struct {
        const char *mirror;
        const char *hfEndpoint; // nullptr: unset
        const char *expected;
    } cases[] = {
        {"hf-mirror.example///", nullptr, "https://hf-mirror.example/o/r/resolve/main/f.gguf"},
        {"  http://m.example/ ", "https://ignored.example", "http://m.example/o/r/resolve/main/f.gguf"},
        {"", "env.example/", "https://env.example/o/r/resolve/main/f.gguf"},
        {"", nullptr, "https://huggingface.co/o/r/resolve/main/f.gguf"},
    };
    for (const auto &c : cases) {
        // A nullptr in the table becomes a null QString, which ScopedEnv takes as a request to
        // unset the variable.
        ScopedEnv env("HF_ENDPOINT", c.hfEndpoint ? utf8(c.hfEndpoint) : QString());
        EXPECT_EQ(LocalLLM::downloadURL(utf8("o/r"), utf8("f.gguf"), utf8(c.mirror)).toString(), utf8(c.expected))
            << c.mirror;
    }
    ScopedEnv env("HF_ENDPOINT", QString());
    // The bracket opens an IPv6 host that is never closed, so no valid address results.
    EXPECT_FALSE(LocalLLM::downloadURL(utf8("o/r"), utf8("f.gguf"), utf8("http://[bad")).isValid());
}

// A slash in the repository separates segments, but a slash in the file name belongs to the name
// and is encoded as %2F. Likewise "%" becomes %25, so that "c%d" is not mistaken for an escape,
// and Chinese characters become their UTF-8 bytes.
TEST(LocalLLMDownload, RepositorySegmentsAndFileNameAreJoinedAndEncoded)
{
    ScopedEnv env("HF_ENDPOINT", QString());
    const struct {
        const char *repo;
        const char *file;
        const char *expected; // the encoded address
    } cases[] = {
        // Extra "/" around and between owner and name are dropped.
        {"/Qwen//Qwen3-GGUF/", "Qwen3-4B-Q4_K_M.gguf",
         "https://h.example/Qwen/Qwen3-GGUF/resolve/main/Qwen3-4B-Q4_K_M.gguf"},
        // Characters with a meaning in an address stay part of the name.
        {"o/r", "a#b?c%d.gguf", "https://h.example/o/r/resolve/main/a%23b%3Fc%25d.gguf"},
        {"o w/r&x", "f+g;h.gguf", "https://h.example/o%20w/r%26x/resolve/main/f%2Bg%3Bh.gguf"},
        {"o/r", "模型.gguf", "https://h.example/o/r/resolve/main/%E6%A8%A1%E5%9E%8B.gguf"},
        {"o/r", "a/b.gguf", "https://h.example/o/r/resolve/main/a%2Fb.gguf"},
    };
    for (const auto &c : cases) {
        const QUrl url = LocalLLM::downloadURL(utf8(c.repo), utf8(c.file), utf8("https://h.example/"));
        EXPECT_TRUE(url.isValid()) << c.repo << " " << c.file;
        // Compares the encoded form, because toString decodes some escapes and would hide the
        // difference between a name and an address delimiter.
        EXPECT_EQ(QString::fromLatin1(url.toEncoded()), utf8(c.expected)) << c.repo << " " << c.file;
    }
}

TEST(LocalLLMDownload, AddressesThatCannotBeFormedAreInvalidButKeepTheirText)
{
    ScopedEnv env("HF_ENDPOINT", QString());
    // The first three cases fail on the mirror, the last three on an empty repository or file.
    // "//" counts as empty because nothing remains once its slashes are dropped.
    const struct {
        const char *repo;
        const char *file;
        const char *mirror;
    } cases[] = {
        {"o/r", "f.gguf", "http://[bad"},
        {"o/r", "f.gguf", "http://"},
        {"o/r", "f.gguf", "https:// spaced host"},
        {"", "f.gguf", ""},
        {"//", "f.gguf", ""},
        {"o/r", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(LocalLLM::downloadURL(utf8(c.repo), utf8(c.file), utf8(c.mirror)).isValid())
            << c.repo << "|" << c.file << "|" << c.mirror;
    // The text form is still joined when no valid URL exists, so the address can be shown to the
    // user.
    EXPECT_EQ(LocalLLM::downloadAddress(utf8("o/r"), utf8("f.gguf"), utf8("http://[bad")),
              utf8("http://[bad/o/r/resolve/main/f.gguf"));
}

TEST(LocalLLMServerSearch, FoldersInOrderWithoutTheWorkingFolder)
{
    QTemporaryDir dir;
    // Neither folder is created, so the search list is built from names without checking that they
    // exist.
    const QString a = dir.path() + utf8("/a"), b = dir.path() + utf8("/b");
    const QString appBin = QCoreApplication::applicationDirPath();
    // Empty and relative entries stand for the working folder; a repeated
    // folder is searched once.
    ScopedEnv path("PATH", utf8(":.:") + a + utf8("::relative/bin:") + b + utf8("/:") + a + utf8(":") + appBin);
    {
        ScopedEnv env("LARK_LLAMA_DIR", dir.path());
        // Traced: the override comes first, then the program's own folder, then PATH in its order.
        // The entry "b/" loses its slash, while the second a and the final appBin are dropped as
        // repeats.
        EXPECT_EQ(LocalLLM::serverSearchFolders(), (QStringList{dir.path(), appBin, a, b}));
    }
    ScopedEnv unset("LARK_LLAMA_DIR", QString());
    EXPECT_EQ(LocalLLM::serverSearchFolders(), (QStringList{appBin, a, b}));
}

TEST(LocalLLMServerSearch, AServerInTheWorkingFolderIsNeverRun)
{
    QTemporaryDir work;
    for (const QString &folder : {work.path(), work.path() + utf8("/Vendor/llama"), work.path() + utf8("/bin")}) {
        writeFile(folder + utf8("/llama-server"), 4);
        // The execute permission makes these files good candidates, so it must be their folder
        // that rules them out.
        QFile::setPermissions(folder + utf8("/llama-server"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The current folder belongs to the whole process; it is put back at the end, before the
    // temporary folder is deleted.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    {
        ScopedEnv path("PATH", utf8(":.:bin:Vendor/llama"));
        ScopedEnv unset("LARK_LLAMA_DIR", QString());
        const std::optional<QString> found = LocalLLM::serverDirectory();
        // A server installed elsewhere on the machine may well be found, so the check is about the
        // place and not about finding none. The message is built only on failure, when found holds
        // a value.
        EXPECT_FALSE(found && found->startsWith(work.path())) << found->toStdString();
        for (const QString &folder : LocalLLM::serverSearchFolders())
            EXPECT_FALSE(folder.startsWith(work.path())) << folder.toStdString();
    }
    QDir::setCurrent(before);
}

TEST(LocalLLMServerSearch, FirstFolderWithAnExecutableRegularFile)
{
    QTemporaryDir root;
    const QString notExecutable = root.path() + utf8("/plain");
    const QString folderNamed = root.path() + utf8("/folder");
    const QString good = root.path() + utf8("/good");
    const QString alsoGood = root.path() + utf8("/also");
    writeFile(notExecutable + utf8("/llama-server"), 4);
    // A directory usually carries execute permission as well, so testing the permission alone
    // would accept this one.
    QDir().mkpath(folderNamed + utf8("/llama-server"));
    for (const QString &folder : {good, alsoGood}) {
        writeFile(folder + utf8("/llama-server"), 4);
        QFile::setPermissions(folder + utf8("/llama-server"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString missing = root.path() + utf8("/missing");
    // Three unsuitable folders precede two suitable ones, so the answer shows both the filtering
    // and that the first match wins.
    EXPECT_EQ(LocalLLM::serverDirectory({missing, notExecutable, folderNamed, good, alsoGood}), good);
    EXPECT_FALSE(LocalLLM::serverDirectory({missing, notExecutable, folderNamed}).has_value());

    ScopedEnv env("LARK_LLAMA_DIR", alsoGood);
    // Without an argument the normal search list is used, where LARK_LLAMA_DIR stands first.
    EXPECT_EQ(LocalLLM::serverDirectory(), alsoGood);
}
