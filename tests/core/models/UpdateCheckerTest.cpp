/*
 * Exercises the update check from its pure steps up to a full HTTP round trip. Versions are
 * compared, feed bytes are parsed into entries, and evaluate picks an entry newer than the running
 * version and turns it into download and changelog addresses. The last test runs the same path
 * through check against a local file server, driving each coroutine to its end with runTask, then
 * fetches the changelog from the address that check returned.
 */
#include "models/UpdateChecker.h"
#include "support/CoroTest.h"
#include "support/FileTestServer.h"
#include "util/LarkError.h"
#include "util/NetworkError.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace lark;

namespace {
AppVersionInfo entry(const char *version, bool force = false)
{
    AppVersionInfo info;
    info.version = QString::fromUtf8(version);
    info.force = force;
    return info;
}
const QUrl base(QStringLiteral("https://assets.example/"));
} // namespace

TEST(UpdateChecker, ComparesVersionsNumerically)
{
    struct Case {
        const char *a;
        const char *b;
        int order;
    };
    // Missing components count as zero, so 1.2 equals 1.2.0. Empty ones are dropped: reading 1..2
    // as 1.0.2 would put it below 1.2. A component without leading ASCII digits, or too large to
    // hold, counts as zero, which makes 1.99999999999999999999 equal to 1.0.
    const Case cases[] = {
        {"v1.2", "1.2.0", 0}, {"1.10", "1.9", 1},           {"1.2-beta", "1.2", 0},
        {"1..2", "1.2", 0},   {"1.2.rc1", "1.2", 0},        {"V 2.0 ", "1.99", 1},
        {"1.2", "1.2.1", -1}, {"1.\u0661\u0662", "1.0", 0}, {"1.99999999999999999999", "1.0", 0},
        {"", "0", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateChecker::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(UpdateChecker, ParsesBothFeedFormsStrictly)
{
    EXPECT_EQ(UpdateChecker::parse(R"([{"version":"1.3","force":true,"date":"2026-01-01"}])").size(), 1);
    // The wrapped form tolerates unknown keys beside the list, and a null url reads as absent.
    const auto wrapped = UpdateChecker::parse(R"({"versions":[{"version":"1.3","url":null},{"version":"1.4"}],"x":1})");
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_FALSE(wrapped.at(0).url.has_value());
    EXPECT_TRUE(UpdateChecker::parse("[]").isEmpty());
    // One malformed entry fails the whole parse instead of being skipped; a missing version and a
    // mistyped force both count as malformed.
    for (const char *bad : {R"([{"date":"x"}])", R"([{"version":"1","force":"yes"}])", R"({"versions":{}})", "garbage",
                            R"([{"version":1}])", "5"})
        EXPECT_THROW(UpdateChecker::parse(bad), DecodeError) << bad;

    const AppVersionInfo info = wrapped.at(1);
    EXPECT_EQ(AppVersionInfo::fromJson(info.toJson()), info);
    // Unset optional fields are left out of the JSON, while force is written even when false.
    // QJsonObject returns its keys sorted.
    EXPECT_EQ(info.toJson().keys(), (QStringList{QStringLiteral("force"), QStringLiteral("version")}));
}

TEST(UpdateChecker, PicksTheNewestAndForcesThroughAnyNewerForcedEntry)
{
    EXPECT_FALSE(UpdateChecker::evaluate({}, QStringLiteral("1.2"), base));
    EXPECT_FALSE(UpdateChecker::evaluate({entry("1.2.0"), entry("v1.2")}, QStringLiteral("1.2"), base));

    // From 1.2, the forced 1.3 makes the update mandatory although the newest entry, 1.4, is not
    // forced itself. The forced 1.1 is older and has no say.
    const auto update =
        UpdateChecker::evaluate({entry("1.3", true), entry("1.4"), entry("1.1", true)}, QStringLiteral("1.2"), base);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->latest.version, QStringLiteral("1.4"));
    EXPECT_TRUE(update->isForced);
    EXPECT_EQ(update->downloadURL.toString(), QStringLiteral("https://assets.example/build/Voxlark-1.4.tar.gz"));
    EXPECT_EQ(update->changelogURL.toString(), QStringLiteral("https://assets.example/changelog/1.4.md"));

    EXPECT_FALSE(UpdateChecker::evaluate({entry("1.3"), entry("1.1", true)}, QStringLiteral("1.2"), base)->isForced);

    // 2.0 and 2.0.0 compare equal, so the checksums show which one was kept: the first in feed
    // order.
    AppVersionInfo first = entry("2.0");
    first.sha256 = QStringLiteral("aa");
    AppVersionInfo second = entry("2.0.0");
    second.sha256 = QStringLiteral("bb");
    EXPECT_EQ(UpdateChecker::evaluate({first, second}, QStringLiteral("1"), base)->latest.sha256, QStringLiteral("aa"));
}

TEST(UpdateChecker, ResolvesFeedAddressesAndRefusesOtherSchemes)
{
    struct Case {
        const char *url;
        const char *expected;
    };
    // Relative addresses resolve against the base. An empty or invalid address, or a scheme other
    // than http and https, falls back to the default path built from the version.
    const Case cases[] = {
        {"https://cdn.example/x.tar.gz", "https://cdn.example/x.tar.gz"},
        {"http://cdn.example/x.tar.gz", "http://cdn.example/x.tar.gz"},
        {"build/custom.tar.gz", "https://assets.example/build/custom.tar.gz"},
        {"/root.tar.gz", "https://assets.example/root.tar.gz"},
        {"file:///etc/passwd", "https://assets.example/build/Voxlark-3.tar.gz"},
        {"ftp://cdn.example/x.tar.gz", "https://assets.example/build/Voxlark-3.tar.gz"},
        {"", "https://assets.example/build/Voxlark-3.tar.gz"},
        {"http://[bad", "https://assets.example/build/Voxlark-3.tar.gz"},
    };
    for (const Case &c : cases) {
        AppVersionInfo e = entry("3");
        e.url = QString::fromUtf8(c.url);
        e.changelog = QString::fromUtf8(c.url);
        const auto update = UpdateChecker::evaluate({e}, QStringLiteral("2"), base);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->downloadURL.toString(), QString::fromUtf8(c.expected)) << c.url;
    }
}

TEST(UpdateChecker, ChecksTheFeedOverHttp)
{
    test::FileTestServer server;
    server.addFile("/build/versions.json", R"({"versions":[{"version":"9.1","sha256":"ab"}]})");
    server.addFile("/changelog/9.1.md", "# 新版本\n- 修复");
    // These bytes are not valid UTF-8, so the changelog cannot be decoded.
    server.addFile("/changelog/bad.md", QByteArray("\xff\xfe\xfd", 3));
    QNetworkAccessManager nam;
    const QUrl root(server.baseUrl() + QStringLiteral("/"));

    const auto update = test::runTask(UpdateChecker::check(QStringLiteral("9.0"), &nam, root));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->latest.sha256, QStringLiteral("ab"));
    // The first request is the feed itself; a cached copy could hide a new release.
    EXPECT_EQ(server.requests().at(0).header("Cache-Control"), "no-cache");
    EXPECT_FALSE(test::runTask(UpdateChecker::check(QStringLiteral("9.1"), &nam, root)));

    EXPECT_EQ(test::runTask(UpdateChecker::fetchChangelog(update->changelogURL, &nam)),
              QStringLiteral("# 新版本\n- 修复"));
    // A changelog that is undecodable or not found gives an empty result, whereas a failed feed
    // request throws.
    EXPECT_FALSE(
        test::runTask(UpdateChecker::fetchChangelog(root.resolved(QUrl(QStringLiteral("changelog/bad.md"))), &nam)));
    EXPECT_FALSE(test::runTask(UpdateChecker::fetchChangelog(root.resolved(QUrl(QStringLiteral("missing.md"))), &nam)));

    test::FileTestServer empty; // every path answers 404
    EXPECT_THROW(
        test::runTask(UpdateChecker::check(QStringLiteral("1"), &nam, QUrl(empty.baseUrl() + QStringLiteral("/")))),
        NetworkError);
    // Replaces the feed served earlier, so the parser's DecodeError must come out through check.
    server.addFile("/build/versions.json", R"([{"version":"9.2","force":"yes"}])");
    EXPECT_THROW(test::runTask(UpdateChecker::check(QStringLiteral("1"), &nam, root)), DecodeError);
}
