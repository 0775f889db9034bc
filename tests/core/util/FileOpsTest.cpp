// Atomic writes on a disk that fills up mid-file: the write fails and the
// earlier file stays as it was; the unflushed writer of derived files; the
// reading of child files.
#include "util/FileOps.h"
#include "support/FileSizeLimit.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace lark;

TEST(FileOps, AWriteCutShortFailsAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meta.json"));
    files::writeAtomically(path, QByteArray("earlier"));
    for (const qsizetype size : {qsizetype(1800), qsizetype(64 * 1024)}) {
        {
            const test::FileSizeLimit disk(600); // part of the file fits
            EXPECT_THROW(files::writeAtomically(path, QByteArray(size, 'x')), FileError) << size;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("earlier")) << size;
    }
}

TEST(FileOps, ChildFilesAreReadInNameOrderAndAMarkedChildIsLeftOut)
{
    QTemporaryDir dir;
    const auto put = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        files::writeAtomically(path, bytes);
    };
    put(QStringLiteral("b/meta.json"), "B");
    put(QStringLiteral("a/meta.json"), "A");
    put(QStringLiteral("marked/meta.json"), "M");
    put(QStringLiteral("marked/.unfinished"), "");
    put(QStringLiteral("c/other.json"), "no meta");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("d/meta.json")))); // a folder, not a file
    put(QStringLiteral(".hidden/meta.json"), "H");

    const auto names = [](const std::optional<QList<files::ChildFile>> &children) {
        QStringList out;
        for (const files::ChildFile &child : children.value_or(QList<files::ChildFile>()))
            out << child.name + QLatin1Char('=') + QString::fromUtf8(child.bytes);
        return out;
    };
    EXPECT_EQ(names(files::readChildFiles(dir.path(), QStringLiteral("meta.json"))),
              QStringList({".hidden=H", "a=A", "b=B", "marked=M"}));
    EXPECT_EQ(names(files::readChildFiles(dir.path(), QStringLiteral("meta.json"), QStringLiteral(".unfinished"))),
              QStringList({".hidden=H", "a=A", "b=B"}));
    EXPECT_FALSE(files::readChildFiles(dir.filePath(QStringLiteral("missing")), QStringLiteral("meta.json")));
}

// The writer of derived files: whole or not at all, its own temporary never
// left, and those of writers that were killed cleared, but only for the file
// it writes.
TEST(FileOps, AnUnflushedReplacementIsWholeAndClearsOnlyItsFilesDeadTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".summaries"));
    files::replaceUnflushed(path, "first");
    files::replaceUnflushed(path, "second");
    EXPECT_EQ(files::readAll(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({".summaries"}));

    // Above any pid Linux gives out (at most 2^22): no process has it.
    const qint64 deadPid = 0x7ffffff0;
    ASSERT_NE(::kill(pid_t(deadPid), 0), 0);
    const QString deadOfThis = path + QStringLiteral(".%1-7f.tmp").arg(deadPid);
    const QString deadOfOther = dir.filePath(QStringLiteral(".index.%1-7f.tmp").arg(deadPid));
    const QString livingOfThis = path + QStringLiteral(".%1-1.tmp").arg(::getpid());
    for (const QString &left : {deadOfThis, deadOfOther, livingOfThis})
        files::writeAtomically(left, "half");
    {
        const test::FileSizeLimit disk(4); // the new text does not fit
        EXPECT_THROW(files::replaceUnflushed(path, "a longer third"), FileError);
    }
    EXPECT_EQ(files::readAll(path), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(deadOfThis));
    EXPECT_TRUE(QFileInfo::exists(deadOfOther));
    EXPECT_TRUE(QFileInfo::exists(livingOfThis)); // another thread may be writing it
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QFileInfo(deadOfOther).fileName(), QStringLiteral(".summaries"),
                           QFileInfo(livingOfThis).fileName()}));

    // No folder is made for it.
    EXPECT_THROW(files::replaceUnflushed(dir.filePath(QStringLiteral("missing/.index")), "x"), FileError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}
