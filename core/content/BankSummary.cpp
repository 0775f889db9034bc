/*
 * Carries a bank's key figures to and from JSON. The constructor copies them from a whole bank and
 * keeps just the size of its items; toJson and fromJson must use the same keys and types, or
 * stored summaries no longer read back.
 */
#include "content/BankSummary.h"

#include "util/Dates.h"
#include "util/Json.h"
#include "util/LarkError.h"

namespace lark {

BankSummary::BankSummary(const BankCollection &bank)
    : id(bank.id), name(bank.name), importedAt(bank.importedAt), count(bank.items.size()), hasFixedID(bank.hasFixedID),
      description(bank.description)
{}

QJsonObject BankSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("importedAt"), dates::toIso(importedAt));
    o.insert(QStringLiteral("count"), qint64(count));
    o.insert(QStringLiteral("hasFixedID"), hasFixedID);
    json::putOptional(o, QStringLiteral("description"), description);
    return o;
}

BankSummary BankSummary::fromJson(const QJsonObject &o)
{
    BankSummary s;
    s.id = json::readString(o, u"id");
    s.name = json::readString(o, u"name");
    s.importedAt = json::readDate(o, u"importedAt");
    s.count = qsizetype(json::readInt(o, u"count"));
    s.hasFixedID = json::readBool(o, u"hasFixedID");
    s.description = json::readOptionalString(o, u"description");
    // A negative number passes as a JSON integer, so the range is checked separately; 0 is
    // accepted and stands for an empty bank.
    if (s.count < 0)
        throw DecodeError(QStringLiteral("条数不能为负"));
    return s;
}

} // namespace lark
