/*
 * Checks how user names map to folders under <root>/users, and that a name which could point
 * elsewhere is refused with the disk left as it was. sanitize and validate work on text alone: the
 * first cleans typed input, the second returns the cleaned name or throws for an empty, dot-led or
 * duplicate one. url, rename and remove take a name as given and throw UserNameError rather than
 * clean it. The tests that touch the disk each use their own QTemporaryDir, so they share no state
 * and can run in any order.
 */
#include "storage/UserDirectory.h"
#include "storage/ConfigStore.h"
#include "support/Errors.h"
#include "support/FakeAPIKeyStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Writes a one-byte file, making its parent folders first, so a test can tell by its presence
// whether a folder was moved or deleted. The QFile closes on leaving the scope. A failed
// ASSERT_TRUE returns from this helper alone; the calling test goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QStringList usersIn(const QString &root)
{
    // Hidden entries are listed too, so a leftover folder with a leading dot shows up in the
    // comparisons. Sorting by name gives the expected lists one fixed order.
    return QDir(root + QStringLiteral("/users"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives busy when f throws no UserNameError. The callers expect empty, reserved or duplicate, so a
// missing exception shows up as a mismatch. A test that expects busy could not tell the two apart
// through this helper.
UserNameError::Kind kindOf(const std::function<void()> &f)
{
    const auto e = test::thrownBy<UserNameError>(f);
    return e ? e->kind() : UserNameError::Kind::busy;
}

} // namespace

TEST(UserDirectory, SanitizeReplacesSeparatorsThenTrims)
{
    struct Case {
        QString in;
        QString out;
    };
    // The order of the steps shows in the newline case: "\n名字\n" first becomes "-名字-", which has
    // nothing left to trim, while trimming first would give "名字". Plain and ideographic spaces
    // (U+3000) at the ends are trimmed, but tabs, NUL and the zero-width joiner U+200D turn into
    // "-". Each separator is replaced on its own, so "a//b" keeps two dashes. The NUL case passes
    // its length, as the text would otherwise end at the NUL.
    const Case cases[] = {
        {QStringLiteral("  小明  "), QStringLiteral("小明")},
        {QStringLiteral("a/b\\c:d"), QStringLiteral("a-b-c-d")},
        {QStringLiteral("a//b"), QStringLiteral("a--b")},
        {QStringLiteral("/"), QStringLiteral("-")},
        {QStringLiteral(" /x "), QStringLiteral("-x")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("\u3000小红\u3000"), QStringLiteral("小红")},
        {QStringLiteral("a\tb"), QStringLiteral("a-b")},
        {QStringLiteral("a\u200Db"), QStringLiteral("a-b")},
        {QString::fromUtf16(u"a\0b", 3), QStringLiteral("a-b")},
        {QStringLiteral("\n名字\n"), QStringLiteral("-名字-")},
        {QStringLiteral("Zhang San"), QStringLiteral("Zhang San")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UserDirectory::sanitize(c.in), c.out) << c.in.toStdString();
}

TEST(UserDirectory, ValidateNamesWithTheExactMessages)
{
    const QStringList existing{QStringLiteral("Alice"), QStringLiteral("小明")};
    // The return value is the cleaned name, so a caller has to store that one and not its own
    // input.
    EXPECT_EQ(UserDirectory::validate(QStringLiteral(" Bob "), existing), QStringLiteral("Bob"));
    EXPECT_EQ(UserDirectory::validate(QStringLiteral("a/b"), existing), QStringLiteral("a-b"));

    struct Case {
        QString name;
        std::optional<QString> renaming;
        UserNameError::Kind kind;
    };
    // "  .x" is reserved because the dot is looked for after trimming. Duplicates are found
    // regardless of letter case. Renaming 小明 to "ALICE" still clashes with Alice, since a rename
    // exempts just the user's own present name.
    const Case cases[] = {
        {QStringLiteral("   "), std::nullopt, UserNameError::Kind::empty},
        {QString(), std::nullopt, UserNameError::Kind::empty},
        {QStringLiteral(".hidden"), std::nullopt, UserNameError::Kind::reserved},
        {QStringLiteral("  .x"), std::nullopt, UserNameError::Kind::reserved},
        {QStringLiteral(".."), std::nullopt, UserNameError::Kind::reserved},
        {QStringLiteral("alice"), std::nullopt, UserNameError::Kind::duplicate},
        {QStringLiteral("ALICE"), QStringLiteral("小明"), UserNameError::Kind::duplicate},
        {QStringLiteral("小明"), std::nullopt, UserNameError::Kind::duplicate},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kindOf([&] { UserDirectory::validate(c.name, existing, c.renaming); }), c.kind)
            << c.name.toStdString();
    // Renaming Alice to alice is only a change of letter case.
    EXPECT_EQ(UserDirectory::validate(QStringLiteral("alice"), existing, QStringLiteral("Alice")),
              QStringLiteral("alice"));

    EXPECT_EQ(UserNameError(UserNameError::Kind::empty).message(), QStringLiteral("名字不能为空"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::duplicate).message(), QStringLiteral("已经有同名的用户了"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::reserved).message(), QStringLiteral("这个名字不能用，换一个吧"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::busy).message(), QStringLiteral("正在录音或处理中，结束后再切换用户"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::busy), UserNameError(UserNameError::Kind::busy));
    EXPECT_FALSE(UserNameError(UserNameError::Kind::busy) == UserNameError(UserNameError::Kind::empty));
}

TEST(UserDirectory, NamesFromOutsideNeverLeaveTheUsersFolder)
{
    QTemporaryDir tmp;
    // The root sits one level below the temporary folder, which leaves room for a neighbour
    // outside it that must survive as well.
    const QString root = tmp.path() + QStringLiteral("/data");
    EXPECT_EQ(UserDirectory::url(QStringLiteral("小明"), root), root + QStringLiteral("/users/小明"));
    EXPECT_EQ(UserDirectory::url(QStringLiteral("Zhang San"), root), root + QStringLiteral("/users/Zhang San"));

    touch(root + QStringLiteral("/users/bob/records/keep"));
    touch(root + QStringLiteral("/records/keep"));
    touch(tmp.path() + QStringLiteral("/outside/keep"));
    // Joined to the users folder, an empty name would mean that folder itself, and ".." or
    // "bob/../.." the whole data root with its records. The last two stay inside but are not in
    // cleaned form: sanitize would turn " bob" into "bob", an existing user, so they are refused
    // instead of being silently matched to another name.
    const QString bad[] = {QString(),
                           QStringLiteral("."),
                           QStringLiteral(".."),
                           QStringLiteral("../outside"),
                           QStringLiteral("bob/../.."),
                           QStringLiteral("/"),
                           QStringLiteral(".bob"),
                           QString::fromUtf16(u"\0bob", 4),
                           QStringLiteral(" bob"),
                           QStringLiteral("a\\b")};
    for (const QString &name : bad) {
        EXPECT_FALSE(UserDirectory::isSafeName(name)) << name.toStdString();
        EXPECT_THROW(UserDirectory::url(name, root), UserNameError) << name.toStdString();
        EXPECT_THROW(UserDirectory::remove(name, root), UserNameError) << name.toStdString();
        EXPECT_THROW(UserDirectory::rename(name, QStringLiteral("carol"), root), UserNameError);
        // The new name is checked as strictly as the old one; otherwise a rename could move bob's
        // folder out of users.
        EXPECT_THROW(UserDirectory::rename(QStringLiteral("bob"), name, root), UserNameError);
    }
    // These files outlive every refused call above, which shows that the exceptions came before
    // anything was deleted or moved.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/users/bob/records/keep")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/records/keep")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/outside/keep")));
    EXPECT_EQ(kindOf([&] { UserDirectory::url(QString(), root); }), UserNameError::Kind::empty);
    EXPECT_EQ(kindOf([&] { UserDirectory::url(QStringLiteral(".."), root); }), UserNameError::Kind::reserved);
}

TEST(UserDirectory, RenameAndDeleteFolders)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The file lies several levels deep, so finding it after a rename shows that the folder moved
    // with its contents.
    touch(root + QStringLiteral("/users/Alice/records/2025-03-05/r/meta.json"));

    // Only the letter case changes: the folder ends under the new spelling.
    UserDirectory::rename(QStringLiteral("Alice"), QStringLiteral("alice"), root);
    EXPECT_EQ(usersIn(root), QStringList{QStringLiteral("alice")});
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/users/alice/records/2025-03-05/r/meta.json")));

    UserDirectory::rename(QStringLiteral("alice"), QStringLiteral("小红"), root);
    EXPECT_EQ(usersIn(root), QStringList{QStringLiteral("小红")});

    // Same name, and a user without a folder: nothing happens.
    UserDirectory::rename(QStringLiteral("小红"), QStringLiteral("小红"), root);
    // No "spirit" folder may appear either: renaming a user who has recorded nothing yet makes no
    // folder.
    UserDirectory::rename(QStringLiteral("ghost"), QStringLiteral("spirit"), root);
    EXPECT_EQ(usersIn(root), QStringList{QStringLiteral("小红")});

    // An existing folder of the new name is never replaced, not even an empty one.
    QDir().mkpath(root + QStringLiteral("/users/taken"));
    // The error is FileError and not UserNameError: the name itself is fine, but the state of the
    // disk forbids the move.
    EXPECT_THROW(UserDirectory::rename(QStringLiteral("小红"), QStringLiteral("taken"), root), FileError);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/users/小红/records/2025-03-05/r/meta.json")));
    // Nor, on a case-sensitive file system, a different folder spelt alike.
    touch(root + QStringLiteral("/users/Bob/mine"));
    touch(root + QStringLiteral("/users/bob/theirs"));
    // This pair differs by letter case alone, like Alice and alice above, but here the target
    // exists as a separate folder, so the rename must fail. On a case-insensitive file system both
    // touch calls would land in one folder and these checks would not apply.
    EXPECT_THROW(UserDirectory::rename(QStringLiteral("Bob"), QStringLiteral("bob"), root), FileError);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/users/Bob/mine")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/users/bob/theirs")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/users/bob/mine")));

    // The folder still holds the nested records, so this deletes a whole tree.
    UserDirectory::remove(QStringLiteral("小红"), root);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/users/小红")));
    EXPECT_NO_THROW(UserDirectory::remove(QStringLiteral("nobody"), root));
    // No folder with ".rename-" in its name may stay behind, whether a rename succeeded or failed.
    EXPECT_TRUE(usersIn(root).filter(QStringLiteral(".rename-")).isEmpty());
}

TEST(UserDirectory, UserNamesLoadedFromConfigJsonAreCheckedToo)
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/data");
    touch(data + QStringLiteral("/users/小明/records/keep"));
    touch(tmp.path() + QStringLiteral("/config/config.json"));
    QFile file(tmp.path() + QStringLiteral("/config/config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncated the placeholder that touch left. %1 becomes the data
    // folder, so the store has to use the configured directory.
    file.write(
        QStringLiteral(R"({"storageDirectory":"%1","users":["小明",".."],"currentUser":".."})").arg(data).toUtf8());
    // Closing flushes the text; the store reads the file by its path and could otherwise find it
    // empty.
    file.close();

    ConfigStore store(tmp.path() + QStringLiteral("/config"), std::make_shared<test::FakeAPIKeyStore>());
    const AppConfig config = store.load();
    // Loading keeps ".." as it stands, so the check has to happen where a name is turned into a
    // path.
    ASSERT_EQ(config.users, (QStringList{QStringLiteral("小明"), QStringLiteral("..")}));
    const QString root = store.storageDirectory(config);
    EXPECT_EQ(UserDirectory::url(config.users.first(), root), data + QStringLiteral("/users/小明"));
    // Without the check, "users/.." would resolve to the data folder and delete the records of
    // every user.
    EXPECT_THROW(UserDirectory::remove(*config.currentUser, root), UserNameError);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/users/小明/records/keep")));
}
