/*
 * Converts a timed token to and from JSON under the same two keys, and hashes it over both fields,
 * in line with its equality.
 */
#include "audio/ASRUpdate.h"

#include "util/Json.h"

#include <QHashFunctions>

namespace lark {

QJsonObject TimedToken::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("time"), time);
    return o;
}

TimedToken TimedToken::fromJson(const QJsonObject &o)
{
    TimedToken t;
    t.text = json::readString(o, u"text");
    t.time = json::readDouble(o, u"time");
    return t;
}

size_t qHash(const TimedToken &t, size_t seed) noexcept
{
    return qHashMulti(seed, t.text, t.time);
}

} // namespace lark
