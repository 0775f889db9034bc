/*
 * Derives an index entry's display title and package flag from its path alone, and hashes entries
 * by the same three fields that equality compares.
 */
#include "content/OnlineBank.h"

#include "content/BankStore.h"

namespace lark {

QString IndexEntry::title() const
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString name = bankFileBaseName(parts.isEmpty() ? path : parts.last());
    // ".package" is 8 characters, so "packs/Tang.package.json" ends up as "Tang".
    if (name.toLower().endsWith(u".package"))
        name.chop(8);
    return name;
}

bool IndexEntry::isPackage() const
{
    return path.toLower().endsWith(u".package.json");
}

size_t qHash(const IndexEntry &entry, size_t seed)
{
    return qHashMulti(seed, entry.path, entry.url, entry.description.has_value(),
                      entry.description.value_or(QString()));
}

} // namespace lark
