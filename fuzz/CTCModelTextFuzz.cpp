// The token list ("tokens.txt") and the metadata values of a CTC scoring
// model come with downloaded model files; both are parsed before the model
// is used.
#include "scoring/CTCModel.h"
#include "scoring/CTCTokens.h"
#include "scoring/OrtError.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const lark::CTCTokens tokens = lark::CTCTokens::parse(text);
        if (tokens.size() > lark::CTCTokens::kMaxId + 1)
            __builtin_trap();
        // Every token text maps back to an id that holds it, no later than
        // its own.
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QString &t = tokens.list()[i];
            if (t.isEmpty())
                continue;
            const auto id = tokens.id(t);
            if (!id || *id > i || tokens.list()[*id] != t)
                __builtin_trap();
        }
    } catch (const lark::OrtError &) {
        // A negative or oversized id: refused, as it should be.
    }

    for (float f : lark::CTCModel::floatsOf(text))
        if (!std::isfinite(f))
            __builtin_trap();
    if (lark::CTCModel::subsamplingOf(text) <= 0)
        __builtin_trap();
    return 0;
}
