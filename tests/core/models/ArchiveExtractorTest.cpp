/*
 * Checks that unpacking a tar.bz2 archive gives files and folders the right permissions, and that
 * a refused or damaged archive leaves the target folder empty. The archives are written on the
 * spot from lists of entries, unpacked into a fresh "out" folder with "m" as the expected top
 * folder, and then compared with what is on disk. The umask belongs to the whole process, so it is
 * changed for one scope at a time.
 */
#include "models/ArchiveExtractor.h"
#include "models/DownloadRetry.h"
#include "support/ArchiveFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lark;
using lark::test::ArchiveEntry;

namespace {

// Uses lstat, so a link would be reported itself and not its target. The mask keeps the
// permissions along with the setuid, setgid and sticky bits, and drops the file type. If lstat
// fails, the zeroed struct yields 0 after the failure is recorded.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Hidden and System are needed to see dot files, FIFOs and dangling links; without them leftovers
// could go unnoticed.
QStringList everything(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the umask for one scope.
class ScopedUmask {
public:
    // umask can only be read by setting it, and the call returns the previous mask, which is kept
    // for the destructor.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

TEST(ArchiveExtractor, ModesFollowTheUmaskWithoutSpecialBits)
{
    using T = ArchiveEntry::Type;
    struct Case {
        const char *name;
        int archived;
        mode_t expected022;
        mode_t expected077;
    };
    // Special bits go, the umask is applied, and the owner can read and write in the end: 04755
    // becomes 0755 under 022 and 0700 under 077, while 0000 becomes 0600.
    const Case cases[] = {
        {"setuidExecutable", 04755, 0755, 0700}, {"setgidFile", 02644, 0644, 0600}, {"worldWritable", 0666, 0644, 0600},
        {"ownerOnly", 0600, 0600, 0600},         {"unreadable", 0000, 0600, 0600},
    };
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        QTemporaryDir dir;
        // The inner folder is archived as 0500, without write permission, yet the files of the
        // cases have to be created inside it.
        std::vector<ArchiveEntry> entries{{QStringLiteral("m/"), {}, T::directory, {}, 07777},
                                          {QStringLiteral("m/sub/"), {}, T::directory, {}, 0500}};
        for (const Case &c : cases)
            entries.push_back({QStringLiteral("m/sub/") + QString::fromUtf8(c.name), "x", T::file, {}, c.archived});
        const QString archive = dir.filePath(QStringLiteral("a.tar.bz2"));
        test::writeTarBz2(archive, entries);
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        ArchiveExtractor::extract(archive, out, QStringLiteral("m"));

        EXPECT_EQ(modeOf(out + QStringLiteral("/m")), 0777 & ~mask);
        // The owner's full access is added to what the umask leaves: 0700 | (0500 & ~022) is 0700,
        // and the same under 077.
        EXPECT_EQ(modeOf(out + QStringLiteral("/m/sub")), 0700 | (0500 & ~mask));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(modeOf(out + QStringLiteral("/m/sub/") + QString::fromUtf8(c.name)),
                      mask == 022 ? c.expected022 : c.expected077);
        }
        EXPECT_EQ(everything(out), QStringList{QStringLiteral("m")});
    }
}

TEST(ArchiveExtractor, ARefusedOrBrokenArchiveLeavesNothingBehind)
{
    using T = ArchiveEntry::Type;
    const std::vector<std::vector<ArchiveEntry>> cases = {
        // Good entries first, then the one that is refused.
        {{QStringLiteral("m/"), {}, T::directory}, {QStringLiteral("m/a.txt"), "a"}, {QStringLiteral("m/../x"), "x"}},
        {{QStringLiteral("m/a.txt"), "a"}, {QStringLiteral("m/link"), {}, T::symlink, QStringLiteral("../../etc")}},
        {{QStringLiteral("m/a.txt"), "a"}, {QStringLiteral("m/fifo"), {}, T::fifo}},
        {{QStringLiteral("m/a.txt"), "a"}, {QStringLiteral("other/b.txt"), "b"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.tar.bz2"));
        test::writeTarBz2(archive, cases[i]);
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        // The good entries come first, so something may already be unpacked when the bad one is
        // met; it has to disappear as well.
        EXPECT_THROW(ArchiveExtractor::extract(archive, out, QStringLiteral("m")), ModelDownloadError);
        EXPECT_TRUE(everything(out).isEmpty()) << everything(out).join(u' ').toStdString();
    }

    // Cut off in the middle of a file.
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.tar.bz2"));
    QByteArray noise(200000, Qt::Uninitialized);
    // Computed bytes instead of random ones, so the archive and the place of the cut are the same
    // in each run.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    test::writeTarBz2(whole, {{QStringLiteral("m/a.txt"), "a"}, {QStringLiteral("m/big.bin"), noise}});
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.tar.bz2"));
    QFile outFile(cut);
    ASSERT_TRUE(outFile.open(QIODevice::WriteOnly));
    outFile.write(bytes.left(bytes.size() / 2));
    // Closing writes out buffered bytes; otherwise the extractor could read a shorter file than
    // intended.
    outFile.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    EXPECT_THROW(ArchiveExtractor::extract(cut, out, QStringLiteral("m")), ModelDownloadError);
    EXPECT_TRUE(everything(out).isEmpty()) << everything(out).join(u' ').toStdString();

    // The whole archive unpacks into place.
    ArchiveExtractor::extract(whole, out, QStringLiteral("m"));
    EXPECT_EQ(everything(out), QStringList{QStringLiteral("m")});
    EXPECT_EQ(everything(out + QStringLiteral("/m")),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("big.bin")}));
}
