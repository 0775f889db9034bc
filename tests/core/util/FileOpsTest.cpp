// Atomic writes on a disk that fills up mid-file: the write fails and the
// earlier file stays as it was.
#include "util/FileOps.h"
#include "support/FileSizeLimit.h"
#include "util/LarkError.h"

#include <QFile>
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
