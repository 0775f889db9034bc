#include "evaluation/PromptRender.h"

namespace lark::DefaultPrompts {

PromptPair render(const PromptTemplate &tmpl, const QHash<QString, QString> &values)
{
    const auto fill = [&values](const QString &text) {
        QString out;
        out.reserve(text.size());
        const qsizetype n = text.size();
        qsizetype i = 0;
        // The nearest "}}" at or after a position only moves forward as the
        // scan does, so it is searched once per closing pair, not per "{{".
        qsizetype close = -1;
        while (i < n) {
            const qsizetype open = text.indexOf(QLatin1String("{{"), i);
            if (open < 0)
                break;
            out.append(QStringView(text).mid(i, open - i));
            if (close < open + 2)
                close = text.indexOf(QLatin1String("}}"), open + 2);
            if (close < 0) {
                i = open;
                break;
            }
            const auto found = values.constFind(text.mid(open + 2, close - open - 2));
            if (found != values.constEnd()) {
                out.append(*found);
                i = close + 2;
            } else {
                // Not a placeholder we fill: keep the first brace and look
                // again from the next character, so "{{{key}}}" still finds
                // "{{key}}".
                out.append(text.at(open));
                i = open + 1;
            }
        }
        out.append(QStringView(text).mid(i));
        return out;
    };
    return PromptPair(fill(tmpl.system), fill(tmpl.user));
}

} // namespace lark::DefaultPrompts
