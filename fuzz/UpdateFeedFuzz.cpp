// Feeds arbitrary bytes to the update feed parser and evaluates what it reads.
#include "models/UpdateChecker.h"
#include "util/LarkError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto entries = lark::UpdateChecker::parse(bytes);
        (void)lark::UpdateChecker::evaluate(entries, QStringLiteral("1.0"), lark::UpdateChecker::baseURL());
    } catch (const lark::LarkError &) {
    }
    return 0;
}
