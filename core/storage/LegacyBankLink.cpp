/*
 * Pairs a cheap scan of raw JSON bytes, which may let other links through, with an exact test of
 * one decoded link.
 */
#include "storage/LegacyBankLink.h"

#include "util/Ids.h"

#include <QStringList>

namespace lark::legacyBankLink {

bool isLegacy(const QString &link)
{
    if (!link.startsWith(QLatin1String("bank:")) || link.startsWith(QLatin1String("bank:#")))
        return false;
    // A bare "bank:" yields no pieces, hence the emptiness test before first().
    const QStringList pieces = link.mid(5).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !pieces.isEmpty() && ids::isUUID(pieces.first());
}

bool mayHoldLegacy(const QByteArray &bytes)
{
    static const QByteArray marker = QByteArrayLiteral("\"bank:");
    for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1)) {
        const qsizetype next = at + marker.size();
        // "bank:#" is passed over and the search goes on, since an old link may follow.
        if (next < bytes.size() && bytes.at(next) != '#')
            return true;
    }
    return false;
}

} // namespace lark::legacyBankLink
