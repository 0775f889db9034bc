#pragma once
// The practised text of an attempt: the passage with its title, where it came
// from and an optional sample recording. Its article key groups every attempt
// on the same text.
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace lark {

struct NewsSource {
    QString title;
    // A news article's address, a bank item's article link ("bank:" + collection
    // id + "/" + item id, or "bank:#" + content hash), or empty for pasted text.
    QString link;
    QString passage;
    std::optional<QString> audioURL;

    NewsSource() = default;
    NewsSource(QString title, QString link, QString passage, std::optional<QString> audioURL = std::nullopt)
        : title(std::move(title)), link(std::move(link)), passage(std::move(passage)), audioURL(std::move(audioURL))
    {}

    bool operator==(const NewsSource &) const = default;

    // The link when it is not empty, otherwise "text:" + passage. No trimming
    // and no case folding: a link of spaces is a key of its own.
    QString articleKey() const { return articleKey(link, passage); }
    static QString articleKey(const QString &link, const QString &passage);

    // An absent audioURL is left out.
    QJsonObject toJson() const;
    // Strict: "title", "link" and "passage" are required; "audioURL" may be
    // missing or null. DecodeError otherwise.
    static NewsSource fromJson(const QJsonValue &v);
};

size_t qHash(const NewsSource &s, size_t seed = 0) noexcept;

} // namespace lark
