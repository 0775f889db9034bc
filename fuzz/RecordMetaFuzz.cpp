// Decodes arbitrary bytes as a record's "meta.json": any input must either give
// a record that survives a second round trip or a DecodeError, never a crash.
#include "config/RecordMeta.h"
#include "util/LarkError.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const lark::RecordMeta meta = lark::RecordMeta::decode(bytes);
        // A readable record must stay readable and equal after saving it.
        const lark::RecordMeta again = lark::RecordMeta::decode(meta.encode());
        if (!(again == meta))
            std::abort();
        (void)meta.diaryCompareKey();
        (void)meta.compareTitle();
        (void)meta.displayTitle(QTimeZone::utc());
    } catch (const lark::LarkError &) {
    }
    return 0;
}
