// Token lists ("tokens.txt") come with downloaded models; the hotword rewrite
// parses them line by line.
#include "audio/RecognitionText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto widened = lark::recognitionText::hotwordFriendlyTokens(text)) {
        // Something was added, as whole lines.
        if (!widened->endsWith(QLatin1Char('\n')) || widened->count(QLatin1Char('\n')) < 2)
            __builtin_trap();
    }
    lark::recognitionText::hotwordLines(text);
    lark::recognitionText::normalize(text);
    return 0;
}
