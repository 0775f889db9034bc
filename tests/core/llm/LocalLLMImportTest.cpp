/*
 * Runs LocalLLMImport::copy on real files in a temporary folder that holds a "Downloads" side for
 * the sources and a "support" side for the installed models. A copy ends as copied, as
 * alreadyThere when source and target are the same file, or in a FileError. After it the tests
 * compare the target's bytes and, where the folder exists, list it with hidden names, so a partial
 * or temporary file left behind would show.
 */
#include "llm/LocalLLMImport.h"
#include "llm/LocalLLM.h"
#include "support/FileSizeLimit.h"
#include "support/TextFixtures.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace lark;
using lark::test::FileSizeLimit;
using lark::test::utf8;

namespace {

// Bytes run as i * 7 + seed modulo 256, so seed 1 gives 1, 8, 15. Two different small seeds differ
// at every position, which tells the old content from the new and a shifted copy from a true one.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed) & 0xff);
    return b;
}

// Returns nothing because the ASSERT macros can leave only a void function. The data reaches the
// disk when f is closed at the end of the scope.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so callers compare with content that is not empty.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every name in a folder, hidden ones included.
QStringList names(const QString &dir)
{
    // System adds entries such as broken links, which a plain listing would leave out. Sorting by
    // name makes the result comparable to a fixed list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class LocalLLMImportTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString base() const { return tmp.filePath(utf8("support")); }
    // Gives the path without creating the folder; write() creates it where a test needs it to
    // exist beforehand.
    QString llm() const { return LocalLLM::directory(base()); }
    QString source(const QString &name) const { return tmp.filePath(utf8("Downloads/") + name); }
};

} // namespace

TEST_F(LocalLLMImportTest, CopiesIntoANewFolderAndLeavesTheSource)
{
    const QByteArray body = pattern(300000, 1);
    write(source(utf8("Tiny.GGUF")), body);
    const QString target = LocalLLM::modelPath(utf8("Tiny.GGUF"), base());
    // The model folder does not exist yet, so the copy has to create it. The upper-case extension
    // must survive and still be listed as an installed model.
    EXPECT_EQ(LocalLLMImport::copy(source(utf8("Tiny.GGUF")), target), LocalLLMImport::Result::copied);
    EXPECT_EQ(read(target), body);
    EXPECT_EQ(read(source(utf8("Tiny.GGUF"))), body);
    // Nothing else is left in the folder, such as the temporary copy.
    EXPECT_EQ(names(llm()), QStringList{utf8("Tiny.GGUF")});
    EXPECT_EQ(LocalLLM::installedFiles(base()), (QList<LocalLLMFile>{{utf8("Tiny.GGUF"), 300000}}));
}

TEST_F(LocalLLMImportTest, ReplacesAFileOfTheSameName)
{
    write(QDir(llm()).filePath(utf8("m.gguf")), pattern(5000, 2));
    // A different length as well as a different seed, so leftovers of the longer or shorter file
    // would show.
    const QByteArray body = pattern(7000, 3);
    write(source(utf8("m.gguf")), body);
    EXPECT_EQ(LocalLLMImport::copy(source(utf8("m.gguf")), QDir(llm()).filePath(utf8("m.gguf"))),
              LocalLLMImport::Result::copied);
    EXPECT_EQ(read(QDir(llm()).filePath(utf8("m.gguf"))), body);
    EXPECT_EQ(names(llm()), QStringList{utf8("m.gguf")});
}

TEST_F(LocalLLMImportTest, TheDestinationItselfIsLeftUntouched)
{
    const QByteArray body = pattern(4096, 4);
    const QString target = QDir(llm()).filePath(utf8("m.gguf"));
    write(target, body);
    // The same file by its own path, through a linked folder and through a
    // hard link: each is the file the copy would replace.
    const QString linkedFolder = tmp.filePath(utf8("linked"));
    ASSERT_TRUE(QFile::link(llm(), linkedFolder));
    const QString hardLink = tmp.filePath(utf8("elsewhere/m.gguf"));
    QDir().mkpath(QFileInfo(hardLink).absolutePath());
    // A hard link has a path of its own and nothing to resolve, so comparing paths, even canonical
    // ones, would not reveal it; the identity of the file must be compared.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(hardLink).constData()), 0);
    for (const QString &chosen : {target, linkedFolder + utf8("/m.gguf"), hardLink}) {
        // Copying a file over itself could destroy the only data there is, hence a result of its
        // own instead of a copy or an error.
        EXPECT_EQ(LocalLLMImport::copy(chosen, target), LocalLLMImport::Result::alreadyThere) << chosen.toStdString();
        EXPECT_EQ(read(target), body);
        EXPECT_EQ(names(llm()), QStringList{utf8("m.gguf")});
    }
}

TEST_F(LocalLLMImportTest, ACopyThatFailsHalfWayLeavesTheEarlierFileAndNothingElse)
{
    const QByteArray earlier = pattern(2000, 5);
    const QString target = QDir(llm()).filePath(utf8("m.gguf"));
    write(target, earlier);
    // Both sources are larger than the limit below and must be written before it applies.
    write(source(utf8("m.gguf")), pattern(600000, 6));
    write(source(utf8("new.gguf")), pattern(600000, 7));
    {
        // The copies break off at 200,000 of 600,000 bytes, as on a full disk: one with an earlier
        // file at the target, one without.
        const FileSizeLimit full(200000);
        EXPECT_THROW(LocalLLMImport::copy(source(utf8("m.gguf")), target), FileError);
        EXPECT_THROW(LocalLLMImport::copy(source(utf8("new.gguf")), QDir(llm()).filePath(utf8("new.gguf"))), FileError);
    }
    EXPECT_EQ(read(target), earlier);
    // Neither a piece of new.gguf nor a temporary file remains, so a half-copied model cannot be
    // listed as installed.
    EXPECT_EQ(names(llm()), QStringList{utf8("m.gguf")});
    EXPECT_EQ(LocalLLM::installedFiles(base()), (QList<LocalLLMFile>{{utf8("m.gguf"), 2000}}));
}

TEST_F(LocalLLMImportTest, UnreadableSourcesFailWithTheirReason)
{
    const QString target = QDir(llm()).filePath(utf8("m.gguf"));
    // A folder named like a model, which exists but cannot be copied as a file.
    QDir().mkpath(source(utf8("folder.gguf")));
    const struct {
        QString chosen;
        const char *reason;
    } cases[] = {
        {source(utf8("missing.gguf")), "文件不存在"},
        {source(utf8("folder.gguf")), "不是普通文件"},
    };
    for (const auto &c : cases) {
        try {
            LocalLLMImport::copy(c.chosen, target);
            ADD_FAILURE() << "no error for " << c.chosen.toStdString();
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), utf8("无法读取文件 ") + c.chosen + utf8("：") + utf8(c.reason));
        }
    }
    // Both failures come before anything is created at the target.
    EXPECT_FALSE(QFileInfo::exists(target));
}
