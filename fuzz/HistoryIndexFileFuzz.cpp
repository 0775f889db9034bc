// Decodes arbitrary bytes as the history's index file: any input must give
// either nothing or days whose blocks decode (or are refused with a
// DecodeError) into values that survive a second round trip, never a crash
// or an allocation the input's size does not pay for.
#include "storage/HistoryIndexFile.h"
#include "util/LarkError.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const lark::historyIndexFile::Blocks days = lark::historyIndexFile::decodeFile(bytes);
    if (!days.isEmpty() && lark::historyIndexFile::decodeFile(lark::historyIndexFile::encodeFile(days)) != days)
        std::abort();
    // The blocks are read on their own too: the input as one block, and each
    // block of the file.
    QList<QByteArray> blocks = days.values();
    blocks.append(bytes.toByteArray());
    for (const QByteArray &block : std::as_const(blocks)) {
        try {
            const lark::historyIndexFile::Day day = lark::historyIndexFile::decodeDay(block);
            if (!(lark::historyIndexFile::decodeDay(lark::historyIndexFile::encodeDay(day)) == day))
                std::abort();
        } catch (const lark::DecodeError &) {
        }
    }
    return 0;
}
