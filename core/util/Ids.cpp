/*
 * Makes random UUIDs as text and checks the form of given ones, without looking at their version
 * digits.
 */
#include "util/Ids.h"

#include <QRegularExpression>
#include <QUuid>

namespace lark::ids {

QString newUUID()
{
    // Qt writes the digits in lower case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isUUID(const QString &s)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return re.match(s).hasMatch();
}

} // namespace lark::ids
