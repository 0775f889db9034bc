#pragma once
// Values and files the tests of the stored configuration and history build on.
#include "config/AppConfig.h"
#include "util/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace lark::test {

// The JSON object a test case writes as text.
inline QJsonObject jsonObject(const char *text)
{
    return json::parseObject(QByteArray(text));
}

// A moment written in ISO 8601, in UTC.
inline QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Writes the bytes as the whole file, making its folder first.
inline void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Feed ids are made anew by every decoding; compares everything else.
inline void expectEqualButFeedIds(AppConfig a, AppConfig b)
{
    ASSERT_EQ(a.newsFeeds.size(), b.newsFeeds.size());
    for (qsizetype i = 0; i < a.newsFeeds.size(); ++i)
        b.newsFeeds[i].id = a.newsFeeds[i].id;
    EXPECT_EQ(a, b);
}

} // namespace lark::test
