/*
 * Trims before hashing, so passages that differ only in white space at their ends share one hash
 * and link.
 */
#include "util/LinkHash.h"

#include "util/Hash.h"
#include "util/Text.h"

namespace lark::linkHash {

QString contentHash(const QString &text)
{
    const QByteArray digest = hash::sha256(text::trimmed(text).toUtf8());
    return QString::fromLatin1(digest.left(8).toHex());
}

QString link(const QString &hash)
{
    return QStringLiteral("bank:#") + hash;
}

} // namespace lark::linkHash
