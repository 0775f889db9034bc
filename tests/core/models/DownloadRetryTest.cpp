/*
 * Pins the retry policy for downloads: how long to wait, which errors deserve another attempt, and
 * the texts shown to the user. The policy consists of plain functions on numbers and error values,
 * so nothing here waits or touches the network.
 */
#include "models/DownloadRetry.h"
#include "util/NetworkError.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(DownloadRetry, WaitsGrowAndCap)
{
    // The wait is 2 to the power of n seconds, capped at 30: attempt 4 gives 16, and attempt 5
    // gives 30 instead of 32. Numbers below 1 count as 1, and 100 must not overflow.
    const std::pair<int, double> cases[] = {{-3, 2}, {0, 2},  {1, 2},  {2, 4},   {3, 8},
                                            {4, 16}, {5, 30}, {6, 30}, {100, 30}};
    for (auto [n, seconds] : cases)
        EXPECT_DOUBLE_EQ(DownloadRetry::delay(n), seconds) << n;
    EXPECT_EQ(DownloadRetry::note(2), QStringLiteral("网络中断，重试 2/5…"));
}

TEST(DownloadRetry, OnlyTransientFailuresAreRetried)
{
    // 408, 429 and the 5xx range are retried. The values 499 and 600 sit just outside that range
    // and guard its borders.
    for (int code : {408, 429, 500, 503, 599})
        EXPECT_TRUE(DownloadRetry::isRetryable(ModelDownloadError::http(code))) << code;
    for (int code : {0, 200, 404, 499, 600})
        EXPECT_FALSE(DownloadRetry::isRetryable(ModelDownloadError::http(code))) << code;
    EXPECT_FALSE(DownloadRetry::isRetryable(ModelDownloadError::sizeMismatch(1, 0)));
    EXPECT_FALSE(DownloadRetry::isRetryable(ModelDownloadError::extractFailed({})));
    using K = NetworkError::Kind;
    // Lost or failed connections may recover; a cancellation, a bad address or an untrusted
    // certificate would end the same way again.
    for (K k : {K::timedOut, K::networkConnectionLost, K::notConnectedToInternet, K::cannotConnectToHost,
                K::cannotFindHost, K::secureConnectionFailed})
        EXPECT_TRUE(DownloadRetry::isRetryable(NetworkError(k)));
    for (K k : {K::cancelled, K::badServerResponse, K::tooManyRedirects, K::invalidURL, K::other,
                K::serverCertificateUntrusted})
        EXPECT_FALSE(DownloadRetry::isRetryable(NetworkError(k)));
    EXPECT_FALSE(DownloadRetry::isRetryable(CancelledError()));
    EXPECT_FALSE(DownloadRetry::isRetryable(FileError(QStringLiteral("x"))));
    EXPECT_FALSE(DownloadRetry::isRetryable(std::runtime_error("x")));
}

TEST(DownloadRetry, ErrorTexts)
{
    EXPECT_EQ(ModelDownloadError::http(0).message(), QStringLiteral("下载失败（HTTP 0）"));
    EXPECT_EQ(ModelDownloadError::http(503).message(), QStringLiteral("下载失败（HTTP 503）"));
    // Empty details leave the bare prefix.
    EXPECT_EQ(ModelDownloadError::extractFailed({}).message(), QStringLiteral("解压失败："));
    // The size exceeds the largest signed 32-bit integer, 2147483647, so byte counts need 64 bits.
    EXPECT_EQ(ModelDownloadError::sizeMismatch(2679710688, 0).message(),
              QStringLiteral("文件不完整（应为 2679710688 字节，实际 0），请重新下载"));
}
