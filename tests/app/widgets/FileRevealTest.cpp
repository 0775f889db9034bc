#include "widgets/FileReveal.h"
#include "support/EventWait.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace lark::test {
namespace {

// Receives what would have gone to the desktop's URL opener.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(FileReveal, WithoutAFileManagerTheParentFolderIsOpenedInstead)
{
    QTemporaryDir tmp;
    const QString model = tmp.filePath(QStringLiteral("models/some model"));
    ASSERT_TRUE(QDir().mkpath(model));
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    // No such file manager on the bus (or no bus at all): the fallback.
    FileReveal::reveal(model, QStringLiteral("org.voxlark.test.NoFileManager"));
    const bool answered = waitUntil([&] { return !opened.urls.isEmpty(); }, 20000);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_TRUE(answered);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(tmp.filePath(QStringLiteral("models")))});
}

} // namespace
} // namespace lark::test

#include "FileRevealTest.moc"
