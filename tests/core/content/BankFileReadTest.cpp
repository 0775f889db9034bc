// Bank and package files come from anywhere the user points: whatever sits
// under the name, the import answers at once with a clear error and reads
// nothing without bound.
#include "BankFixture.h"
#include "support/HostileFiles.h"
#include "util/RegularFile.h"

#include <new>
#include <unistd.h>

using namespace lark;
using lark::test::BankFixture;
using lark::test::HostileFile;

namespace {

constexpr qint64 kOversize = files::kBankFileLimit + 1;

QString refusal(const QString &path, HostileFile::Kind kind)
{
    return QStringLiteral("无法读取文件 %1：").arg(path)
         + (kind == HostileFile::Kind::oversized ? QStringLiteral("文件太大（超过 64 MB）")
                                                 : QStringLiteral("不是普通文件"));
}

} // namespace

using BankFileReadTest = BankFixture;

TEST_F(BankFileReadTest, ImportAndListingRefuseWhatIsNoRegularFileOfSensibleSize)
{
    store.importFile(writeSource(QStringLiteral("keep.json"), R"(["一"])"));
    for (const HostileFile &hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const QString source =
            tmp.path() + QStringLiteral("/src/") + QString::fromUtf8(hostile.name) + QStringLiteral(".json");
        test::makeHostileFile(source, hostile.kind, kOversize);
        const QString asPackage =
            tmp.path() + QStringLiteral("/src/") + QString::fromUtf8(hostile.name) + QStringLiteral(".package.json");
        ASSERT_EQ(::symlink(QFile::encodeName(source).constData(), QFile::encodeName(asPackage).constData()), 0);
        const auto before = snapshot();
        try {
            store.importFile(source);
            ADD_FAILURE() << "imported";
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), refusal(source, hostile.kind));
        }
        // The page's import, which decides between bank file and package,
        // reads through the same reader and refuses the same way; also
        // under a package's name.
        for (const QString &chosen : {source, asPackage}) {
            try {
                store.importChosenFile(chosen);
                ADD_FAILURE() << "imported " << chosen.toStdString();
            } catch (const FileError &e) {
                EXPECT_EQ(e.message(), refusal(chosen, hostile.kind));
            }
        }
        EXPECT_EQ(snapshot(), before);

        // The same thing inside the bank folder is passed over by the listing.
        test::makeHostileFile(userRoot + QStringLiteral("/banks/") + QString::fromUtf8(hostile.name)
                                  + QStringLiteral(".json"),
                              hostile.kind, kOversize);
        const QList<BankCollection> listed = store.list();
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].name, QStringLiteral("keep"));
    }
}

TEST_F(BankFileReadTest, PackageReferencesAreReadBoundedAndStayInsideThePackageFolder)
{
    writeSource(QStringLiteral("pkg/a.json"), R"(["甲"])");
    writeSource(QStringLiteral("outside.json"), R"(["外面"])");
    const QString pkg = tmp.path() + QStringLiteral("/src/pkg/");
    ASSERT_EQ(::symlink("a.json", QFile::encodeName(pkg + QStringLiteral("inner.json")).constData()), 0);
    ASSERT_EQ(::symlink("../outside.json", QFile::encodeName(pkg + QStringLiteral("leak.json")).constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(pkg + QStringLiteral("up")).constData()), 0);
    for (const HostileFile &hostile : test::hostileFiles())
        test::makeHostileFile(pkg + QString::fromUtf8(hostile.name) + QStringLiteral(".json"), hostile.kind, kOversize);
    QDir().mkpath(pkg + QStringLiteral("sub"));

    struct Case {
        const char *reference;
        PackageError::Kind kind;
        const char *message;
    };
    // A file that is there but refused says why; "not found" would send the
    // user looking for a file they can see.
    const Case cases[] = {
        // A relative name whose symbolic link leads out says so, not that
        // the name is absolute or climbs; a name that climbs still does.
        {"leak.json", PackageError::Kind::outside, "引用的文件指向题库包所在文件夹之外：leak.json"},
        {"up/outside.json", PackageError::Kind::outside, "引用的文件指向题库包所在文件夹之外：up/outside.json"},
        {"../outside.json", PackageError::Kind::badPath, "引用路径必须是相对路径，且不能含 ..：../outside.json"},
        {"fifo.json", PackageError::Kind::unreadable, "引用的文件 fifo.json 无法读取：不是普通文件"},
        {"deviceLink.json", PackageError::Kind::outside, "引用的文件指向题库包所在文件夹之外：deviceLink.json"},
        {"oversized.json", PackageError::Kind::unreadable,
         "引用的文件 oversized.json 无法读取：文件太大（超过 64 MB）"},
        {"sub", PackageError::Kind::unreadable, "引用的文件 sub 无法读取：这是一个文件夹"},
        {"gone.json", PackageError::Kind::missing, "找不到引用的文件：gone.json"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        const QString doc =
            QStringLiteral(R"({"name":"包 %1","children":[{"collection":"a.json"},{"collection":"%1"}]})")
                .arg(QString::fromUtf8(c.reference));
        const QString path = writeSource(QStringLiteral("pkg/p.package.json"), doc.toUtf8());
        const auto before = snapshot();
        try {
            store.importPackage(path);
            ADD_FAILURE() << "imported";
        } catch (const PackageError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.subject(), QString::fromUtf8(c.reference));
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(snapshot(), before);
    }

    // A link that stays inside the package's folder is an ordinary reference.
    const QString path =
        writeSource(QStringLiteral("pkg/p.package.json"), R"({"name":"包","children":[{"collection":"inner.json"}]})");
    const PackageImport ok = store.importPackage(path);
    ASSERT_EQ(store.list().size(), 1);
    EXPECT_EQ(store.list()[0].items[0].text, QStringLiteral("甲"));
    EXPECT_EQ(ok.package.collectionIDs().size(), 1);

    // Even a package file that is itself no regular file is refused at once.
    EXPECT_THROW(store.importPackage(pkg + QStringLiteral("fifo.json")), FileError);
}

TEST_F(BankFileReadTest, MemoryRunningOutWhileLoadingIsNoMissingFile)
{
    const QByteArray doc = R"({"name":"包","children":[{"collection":"a.json"}]})";
    const auto before = snapshot();
    const BankStore::Loader exhausted = [](const QString &) -> QByteArray { throw std::bad_alloc(); };
    EXPECT_THROW(store.importPackage(doc, QStringLiteral("fb"), exhausted), std::bad_alloc);

    const BankStore::Loader refused = [](const QString &path) -> QByteArray {
        throw files::FileReadError(files::FileReadError::Kind::noMemory, path, QStringLiteral("内存不足"));
    };
    try {
        store.importPackage(doc, QStringLiteral("fb"), refused);
        ADD_FAILURE() << "imported";
    } catch (const PackageError &) {
        ADD_FAILURE() << "reported as a package fault";
    } catch (const files::FileReadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法读取文件 a.json：内存不足"));
    }
    EXPECT_EQ(snapshot(), before);
}
