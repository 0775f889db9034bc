// Runs the article extraction and passage picking over arbitrary pages and
// checks the shape of what they return.
#include "content/HTMLText.h"
#include "content/PassageChars.h"
#include "content/PassagePicker.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace lark;
    const QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // Plain text: non-empty lines without outer spaces or tabs.
    const QString plain = HTMLText::plain(page);
    for (const QString &line : plain.split(u'\n')) {
        if (plain.isEmpty())
            break;
        if (line.isEmpty() || line != PassageChars::trimSpacesAndTabs(line))
            __builtin_trap();
    }

    const QStringList paragraphs = HTMLText::articleParagraphs(page);
    for (const QString &p : paragraphs)
        if (PassageChars::cjkCount(p) < 15)
            __builtin_trap();

    (void)HTMLText::decodeEntities(page);

    const PassageOptions options;
    for (const QString &passage : PassagePicker::passages(paragraphs.join(u'\n') + plain, options))
        if (passage.isEmpty() || PassagePicker::latinDigitRatio(passage) > options.maxLatinDigitRatio)
            __builtin_trap();
    return 0;
}
