/*
 * Escape a text once only: "R&D" gives "R&&D", a second pass "R&&&&D".
 */
#include "widgets/ButtonText.h"

namespace lark {

QString buttonText(const QString &typed)
{
    QString text = typed;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace lark
