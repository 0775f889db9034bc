#pragma once
// Reads the update feed, picks the newest newer version and builds the
// addresses of its application image and changelog. Keeps no state.
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace lark {

struct AppVersionInfo {
    QString version;
    std::optional<QString> date;
    bool force = false;
    std::optional<QString> url;
    std::optional<QString> changelog;
    std::optional<QString> sha256;

    static AppVersionInfo fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    bool operator==(const AppVersionInfo &) const = default;
};

struct AvailableUpdate {
    AppVersionInfo latest;
    bool isForced = false;
    QUrl downloadURL;
    QUrl changelogURL;
    bool operator==(const AvailableUpdate &) const = default;
};

namespace UpdateChecker {
// The asset server root (ends in "/") and the feed on it.
QUrl baseURL();
QUrl versionsURL(const QUrl &base = baseURL());
// The image file's extension in the default path "build/Voxlark-<version>".
inline const QString imageExtension = QStringLiteral(".tar.gz");

// -1, 0 or 1 as the first version is lower, the same or higher.
int compare(const QString &a, const QString &b);
// The feed's entries in feed order; DecodeError when unreadable.
QList<AppVersionInfo> parse(const QByteArray &bytes);
std::optional<AvailableUpdate> evaluate(const QList<AppVersionInfo> &entries, const QString &current, const QUrl &base);

// Fetches the feed from `base` (the asset server root); throws NetworkError
// or DecodeError.
QCoro::Task<std::optional<AvailableUpdate>> check(QString current, QNetworkAccessManager *nam, QUrl base = baseURL());
// Never throws: any failure gives no text.
QCoro::Task<std::optional<QString>> fetchChangelog(QUrl url, QNetworkAccessManager *nam);
} // namespace UpdateChecker

} // namespace lark
