/*
 * Takes the first non-blank of three endpoint sources and completes its scheme.
 */
#include "models/HFEndpoint.h"

#include "util/Text.h"

namespace lark {

QString resolveHFEndpoint(const QString &mirror, const QProcessEnvironment &environment)
{
    QString value = text::trimmed(mirror);
    // A mirror of only spaces is empty once trimmed, so HF_ENDPOINT still applies.
    if (value.isEmpty())
        value = text::trimmed(environment.value(QStringLiteral("HF_ENDPOINT")));
    if (value.isEmpty())
        return QString::fromUtf16(kPublicHFEndpoint);
    if (value.contains(QStringLiteral("://")))
        return value;
    return QStringLiteral("https://") + value;
}

} // namespace lark
