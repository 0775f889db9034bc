/*
 * Checks how the sizes of model folders are summed and how they reach the caller. The static
 * functions run directly on a real temporary tree, while load() is followed through the event loop
 * until isLoading() turns false. Sizes are then looked up by the model's directory. The last test
 * passes in its own measuring function, which blocks on a promise, and so decides the order in
 * which two computations finish.
 */
#include "state/ModelFolderSizes.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace lark;

namespace {

// The parent folders are made first, because opening a file for writing does not create them. A
// failed ASSERT leaves only this helper: the test is marked as failed but its body goes on.
void write(const QString &file, int bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

ASRModel model(const QString &dir)
{
    ASRModel m;
    m.name = QFileInfo(dir).fileName();
    m.directory = dir;
    return m;
}

class ModelFolderSizesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString &relative) const { return tmp.filePath(relative); }
};

TEST_F(ModelFolderSizesTest, AddsUpEveryFileBelowTheFolderWithoutFollowingLinks)
{
    const QString folder = at(QStringLiteral("models/a"));
    write(folder + QStringLiteral("/encoder.onnx"), 1000);
    write(folder + QStringLiteral("/sub/deeper/tokens.txt"), 20);
    // Directory listings in Qt leave out hidden entries unless asked for them, so these 3 bytes
    // show whether the sum asks.
    write(folder + QStringLiteral("/.hidden"), 3);
    QDir().mkpath(folder + QStringLiteral("/empty"));
    // Links to big things outside count as nothing.
    write(at(QStringLiteral("outside/huge.bin")), 50000);
    ASSERT_TRUE(QFile::link(at(QStringLiteral("outside")), folder + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("outside/huge.bin")), folder + QStringLiteral("/linked-file")));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("nowhere")), folder + QStringLiteral("/dangling")));

    // 1000 + 20 + 3 = 1023, with the empty folder adding 0. Following either working link would
    // add 50000.
    EXPECT_EQ(ModelFolderSizes::directorySize(folder), 1023);
    // A model folder that is itself a link is measured where it points.
    ASSERT_TRUE(QFile::link(folder, at(QStringLiteral("models/b"))));
    EXPECT_EQ(ModelFolderSizes::directorySize(at(QStringLiteral("models/b"))), 1023);
    // What cannot be read counts 0.
    EXPECT_EQ(ModelFolderSizes::directorySize(at(QStringLiteral("missing"))), 0);
    EXPECT_EQ(ModelFolderSizes::directorySize(at(QStringLiteral("outside/huge.bin"))), 0);

    // A later pair with the same key replaces the earlier value.
    const QHash<QString, qint64> sizes =
        ModelFolderSizes::directorySizes({{QStringLiteral("k"), folder},
                                          {QStringLiteral("m"), at(QStringLiteral("missing"))},
                                          {QStringLiteral("k"), at(QStringLiteral("outside"))}});
    EXPECT_EQ(sizes, (QHash<QString, qint64>{{QStringLiteral("k"), 50000}, {QStringLiteral("m"), 0}}));
}

TEST_F(ModelFolderSizesTest, SizesArriveLaterKeyedByFolder)
{
    const QString a = at(QStringLiteral("a")), b = at(QStringLiteral("b"));
    write(a + QStringLiteral("/f"), 10);
    write(b + QStringLiteral("/f"), 20);
    ModelFolderSizes sizes;
    sizes.load({model(a), model(b)});
    // The result comes in through the event loop, which has not run since load(), so there is no
    // size for a yet.
    EXPECT_TRUE(sizes.isLoading());
    EXPECT_FALSE(sizes.size(a));
    ASSERT_TRUE(test::waitUntil([&] { return !sizes.isLoading(); }));
    EXPECT_EQ(sizes.size(a), 10);
    EXPECT_EQ(sizes.size(b), 20);
    // The same list again is no new computation.
    sizes.load({model(a), model(b)});
    EXPECT_FALSE(sizes.isLoading());
}

TEST_F(ModelFolderSizesTest, AResultForAListThatChangedMeanwhileIsDropped)
{
    const QString a = at(QStringLiteral("a")), b = at(QStringLiteral("b"));
    // The computation for the first list is held until the second one's
    // result is in, so it finishes last.
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied into the lambda's capture, which a plain future cannot.
    std::shared_future<void> released = release->get_future().share();
    auto firstDone = std::make_shared<std::atomic<bool>>(false);
    ModelFolderSizes sizes(nullptr, [released, firstDone](const ModelFolderSizes::Folders &folders) {
        QHash<QString, qint64> out;
        for (const auto &[key, folder] : folders)
            out.insert(key, folder.endsWith(QLatin1Char('a')) ? 111 : 222);
        // Only the run for the first list waits here; the run for b returns 222 at once.
        if (out.contains(folders.front().first) && folders.front().second.endsWith(QLatin1Char('a'))) {
            // This blocks the calling thread, so the function must run off the test's thread,
            // which calls set_value() only later.
            released.wait();
            firstDone->store(true);
        }
        return out;
    });
    QList<QHash<QString, qint64>> seen;
    observe(&sizes, &sizes, [&] { seen.append(sizes.sizes()); });

    sizes.load({model(a)});
    sizes.load({model(b)});
    ASSERT_TRUE(test::waitUntil([&] { return !sizes.isLoading(); }));
    release->set_value();
    // firstDone is set before the function returns, so its result may still be on the way;
    // isIdle() covers that rest.
    ASSERT_TRUE(test::waitUntil([&] { return firstDone->load() && sizes.isIdle(); }));
    EXPECT_EQ(sizes.sizes(), (QHash<QString, qint64>{{b, 222}}));
    // Two loads and two finished runs give one notice: the late 111 for a is neither stored nor
    // announced.
    EXPECT_EQ(seen, (QList<QHash<QString, qint64>>{{{b, 222}}}));
}

} // namespace
