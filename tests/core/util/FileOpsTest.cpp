// Atomic writes on a disk that fills up mid-file: the write fails and the
// earlier file stays as it was.
#include "util/FileOps.h"
#include "support/FileSizeLimit.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
