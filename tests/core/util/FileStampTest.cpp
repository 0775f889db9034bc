#include "util/FileStamp.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lark::files;

namespace {

QByteArray sample(int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((i * 131 + 7) & 0xff));
    return out;
}

} // namespace

// Known values of XXH64 with seed 0, across the paths of the function: no
// stripe, a full stripe with a tail of words, half-words and bytes.
TEST(ByteHash, KnownValues)
{
    const struct {
        QByteArray bytes;
        quint64 hash;
    } cases[] = {
        {"", 0xef46db3751d8e999ULL},
        {"a", 0xd24ec4f1a98c6e5bULL},
        {"abc", 0x44bc2cf5ad770999ULL},
        {"0123456789abcdef0123456789abcdef0", 0xe87684f08d6d0816ULL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ByteHash::of(c.bytes.constData(), c.bytes.size()), c.hash) << c.bytes.constData();
    QByteArray long771;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i)
            long771.append(char(i));
    long771.append("xyz");
    EXPECT_EQ(ByteHash::of(long771.constData(), long771.size()), 0xe921a1b45bd779f8ULL);
}

// However the bytes arrive, the value is that of the whole.
TEST(ByteHash, PiecesGiveTheValueOfTheWhole)
{
    const QByteArray bytes = sample(1000);
    for (const int size : {0, 1, 31, 32, 33, 64, 100, 1000}) {
        const quint64 whole = ByteHash::of(bytes.constData(), size);
        for (const int cut : {1, 3, 7, 31, 32, 33}) {
            ByteHash h;
            for (int at = 0; at < size; at += cut)
                h.add(bytes.constData() + at, std::min(cut, size - at));
            EXPECT_EQ(h.value(), whole) << size << " bytes in pieces of " << cut;
        }
    }
    // One byte changed anywhere changes it.
    QByteArray changed = bytes;
    changed[500] = char(changed[500] ^ 1);
    EXPECT_NE(ByteHash::of(changed.constData(), changed.size()), ByteHash::of(bytes.constData(), bytes.size()));
}

TEST(HashFile, HashesARegularFileAndRefusesTheRest)
{
    QTemporaryDir tmp;
    // Larger than one block of the reader, so blocks are joined.
    const QByteArray bytes = sample(3 * 1024 * 1024 + 17);
    const QString path = tmp.filePath(QStringLiteral("a.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const std::optional<HashedFile> hashed = hashFile(path);
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->hash, ByteHash::of(bytes.constData(), bytes.size()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(hashed->stamp, FileStamp::of(st));

    EXPECT_FALSE(hashFile(tmp.filePath(QStringLiteral("missing.json"))));
    EXPECT_FALSE(hashFile(tmp.path())) << "a folder";
    // A pipe with no writer is refused at once, not waited on.
    const QString fifo = tmp.filePath(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(hashFile(fifo));
}
