/*
 * Checks that readRegular returns the whole content of an ordinary file within a byte limit and
 * throws FileReadError for anything else. Tests compare both the kind of the error, which code can
 * branch on, and the message shown to the user. The helper readError turns the expected exception
 * into a value, so that both can be examined after one call.
 */
#include "util/RegularFile.h"
#include "support/HostileFiles.h"
#include "util/FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using files::FileReadError;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A read that succeeds is reported with ADD_FAILURE, since the ASSERT macros cannot be used in a
// function that returns a value. The kind "failed" returned then matches none of the kinds the
// callers expect.
FileReadError readError(const QString &path, qint64 limit)
{
    try {
        files::readRegular(path, limit);
    } catch (const FileReadError &e) {
        return e;
    }
    ADD_FAILURE() << "read " << path.toStdString();
    return FileReadError(FileReadError::Kind::failed, path, {});
}

} // namespace

TEST(RegularFile, ReadsWholeFilesUpToTheLimitAndRefusesLarger)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    const QByteArray bytes(5000, 'x');
    write(path, bytes);
    // The limit is inclusive: 5000 bytes pass at 5000 and are refused at 4999 below.
    EXPECT_EQ(files::readRegular(path, 5000), bytes);
    EXPECT_EQ(files::readRegular(path, files::kNoReadLimit), bytes);
    // A large file, whose buffer is handed out at once, reads whole too.
    QByteArray large(3 * files::kMiB + 17, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which divides no power of two, so a block of such a
    // size put in the wrong place would change the content.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 % 251);
    write(dir.filePath(QStringLiteral("large")), large);
    EXPECT_EQ(files::readRegular(dir.filePath(QStringLiteral("large")), files::kNoReadLimit), large);
    write(dir.filePath(QStringLiteral("empty")), {});
    // A limit of 0 still admits an empty file.
    EXPECT_EQ(files::readRegular(dir.filePath(QStringLiteral("empty")), 0), QByteArray());

    EXPECT_EQ(readError(path, 4999).kind(), FileReadError::Kind::tooLarge);
    const FileReadError missing = readError(dir.filePath(QStringLiteral("nope")), files::kMiB);
    EXPECT_EQ(missing.kind(), FileReadError::Kind::missing);
    EXPECT_EQ(missing.message(),
              QStringLiteral("无法读取文件 %1：文件不存在").arg(dir.filePath(QStringLiteral("nope"))));
    const FileReadError folder = readError(dir.path(), files::kMiB);
    // A folder shares its kind with pipes and devices but has its own wording.
    EXPECT_EQ(folder.kind(), FileReadError::Kind::notRegular);
    EXPECT_EQ(folder.message(), QStringLiteral("无法读取文件 %1：这是一个文件夹").arg(dir.path()));
}

TEST(RegularFile, PipesDevicesAndHugeFilesAreRefusedAtOnce)
{
    for (const test::HostileFile &hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.json"));
        // The size of 3 MiB lies above the 2 MiB limit used next, and the message names the limit,
        // not the size of the file.
        test::makeHostileFile(path, hostile.kind, 3 * files::kMiB);
        const FileReadError e = readError(path, 2 * files::kMiB);
        const bool oversized = hostile.kind == test::HostileFile::Kind::oversized;
        EXPECT_EQ(e.kind(), oversized ? FileReadError::Kind::tooLarge : FileReadError::Kind::notRegular);
        EXPECT_EQ(e.message(),
                  QStringLiteral("无法读取文件 %1：").arg(path)
                      + (oversized ? QStringLiteral("文件太大（超过 2 MB）") : QStringLiteral("不是普通文件")));
        // The stores' own unbounded reads refuse the pipe and the device too.
        if (!oversized) {
            // readAll takes no limit, so the oversized file is left out of this check.
            EXPECT_FALSE(files::readAll(path).has_value());
        }
    }
}
