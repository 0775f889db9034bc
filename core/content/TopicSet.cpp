/*
 * Maps topics and topic sets to and from JSON, hashes them and builds the refresh errors. A set
 * hands each element of its list to the item functions in both directions, so an exception from
 * one item abandons the whole set. Writer and reader spell the key names separately, so a renamed
 * key must change in both.
 */
#include "content/TopicSet.h"

#include "util/Json.h"

#include <QJsonArray>

namespace lark {

QJsonObject TopicItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("category"), category);
    o.insert(QStringLiteral("title"), title);
    json::putOptional(o, QStringLiteral("difficulty"), difficulty);
    json::putOptional(o, QStringLiteral("type"), type);
    return o;
}

TopicItem TopicItem::fromJson(const QJsonObject &o)
{
    TopicItem item;
    item.category = json::readString(o, u"category");
    item.title = json::readString(o, u"title");
    item.difficulty = json::readOptionalString(o, u"difficulty");
    item.type = json::readOptionalString(o, u"type");
    return item;
}

size_t qHash(const TopicItem &item, size_t seed)
{
    // Presence is hashed beside the value because equality tells an absent field from an empty
    // one: absent gives (false, ""), present but empty gives (true, "").
    return qHashMulti(seed, item.category, item.title, item.difficulty.has_value(), item.difficulty.value_or(QString()),
                      item.type.has_value(), item.type.value_or(QString()));
}

QJsonObject TopicSet::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    json::putOptional(o, QStringLiteral("description"), description);
    QJsonArray array;
    for (const TopicItem &item : items)
        array.append(item.toJson());
    o.insert(QStringLiteral("items"), array);
    return o;
}

TopicSet TopicSet::fromJson(const QJsonObject &o)
{
    TopicSet set;
    set.name = json::readString(o, u"name");
    set.description = json::readOptionalString(o, u"description");
    for (const QJsonValue &v : json::readArray(o, u"items"))
        set.items.append(TopicItem::fromJson(json::toObject(v, u"items")));
    return set;
}

size_t qHash(const TopicSet &set, size_t seed)
{
    seed = qHashMulti(seed, set.name, set.description.has_value(), set.description.value_or(QString()));
    // Each item's hash seeds the next, so the order of items counts, as it does in list equality.
    for (const TopicItem &item : set.items)
        seed = qHash(item, seed);
    return seed;
}

TopicError TopicError::badIndex()
{
    return TopicError(Kind::badIndex, {}, QStringLiteral("话题索引格式不对"));
}

TopicError TopicError::allFailed(const QStringList &failures)
{
    // Failures "a（x）" and "b（y）" become "a（x）；b（y）"; an empty list gets a fixed text so the
    // message never ends at the colon.
    const QString detail = failures.isEmpty() ? QStringLiteral("没有可用的话题") : failures.join(QStringLiteral("；"));
    return TopicError(Kind::allFailed, failures, QStringLiteral("话题下载失败：") + detail);
}

} // namespace lark
