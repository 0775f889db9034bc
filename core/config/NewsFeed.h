#pragma once
// One configured news source: a feed address and the name it is listed under.
// The id only tells feeds apart within one run; it is never stored.
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace lark {

struct NewsFeed {
    QString id;
    QString name;
    QString url;

    // A fresh id and the two texts unchanged.
    NewsFeed(QString name, QString url);

    // The name as shown: the name without outer spaces and tabs, or, when that
    // leaves nothing, a name guessed from the trimmed address.
    QString displayName() const;

    // A readable name for a feed address: the host (or the whole text when it
    // has none), known news sites by their name, a leading "www." dropped.
    static QString guessName(const QString &url);

    // A bare string is the address; an object needs a string "url" and may
    // carry a "name" (missing, null or empty → guessed from the address).
    static NewsFeed fromJson(const QJsonValue &v);
    QJsonObject toJson() const;

    static QList<NewsFeed> listFromJson(const QJsonValue &v, QStringView key);
    static QJsonArray listToJson(const QList<NewsFeed> &feeds);

    friend bool operator==(const NewsFeed &, const NewsFeed &) = default;
};

size_t qHash(const NewsFeed &f, size_t seed = 0) noexcept;

} // namespace lark
