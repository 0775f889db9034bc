#pragma once
// Online speaking topics: one topic, one downloaded set of topics, and the
// failures of a refresh.
#include "util/LarkError.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct TopicItem {
    // The section the topic is listed under.
    QString category;
    QString title;
    std::optional<QString> difficulty;
    std::optional<QString> type;

    QJsonObject toJson() const;
    // DecodeError when "category" or "title" is missing or not a string, or
    // an optional key has the wrong type.
    static TopicItem fromJson(const QJsonObject &o);

    bool operator==(const TopicItem &) const = default;
};

size_t qHash(const TopicItem &item, size_t seed = 0);

struct TopicSet {
    QString name;
    std::optional<QString> description;
    QList<TopicItem> items;

    QJsonObject toJson() const;
    // DecodeError when "name" or "items" is missing, or any item fails.
    static TopicSet fromJson(const QJsonObject &o);

    bool operator==(const TopicSet &) const = default;
};

size_t qHash(const TopicSet &set, size_t seed = 0);

class TopicError : public LarkError {
public:
    enum class Kind { badIndex, allFailed };

    static TopicError badIndex();
    // failures: one text per set, "path（reason）".
    static TopicError allFailed(const QStringList &failures);

    Kind kind() const noexcept { return m_kind; }
    const QStringList &failures() const noexcept { return m_failures; }

    LARK_ERROR_BOILERPLATE(TopicError)

private:
    TopicError(Kind kind, QStringList failures, QString message)
        : LarkError(std::move(message)), m_kind(kind), m_failures(std::move(failures))
    {}
    Kind m_kind;
    QStringList m_failures;
};

} // namespace lark
