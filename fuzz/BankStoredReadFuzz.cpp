// The quick reader of stored bank files against the JSON-tree decoding: on
// any bytes, alone and set into a stored bank's item list, both give the same
// bank or refuse it with the same message, read in one go or in two halves.
#include "content/BankDocument.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <cstddef>
#include <cstdint>
#include <variant>

using namespace lark;

namespace {

using Outcome = std::variant<BankCollection, QString>;

template <class Decode>
Outcome outcome(Decode decode)
{
    try {
        return decode();
    } catch (const LarkError &e) {
        return e.message();
    }
}

void compare(const QByteArray &bytes)
{
    const Outcome tree = outcome([&] { return BankCollection::fromJson(json::parseObject(bytes)); });
    const Outcome quick = outcome([&] { return bankDocument::decodeStored(bytes); });
    if (!(tree == quick))
        __builtin_trap();
    // Read in one go, and in two halves wherever the bytes allow a split.
    for (const qsizetype halvesFrom : {bankDocument::kHalvesFrom, qsizetype(0)}) {
        if (const auto plain = bankDocument::decodeStoredPlain(bytes, halvesFrom)) {
            const auto *bank = std::get_if<BankCollection>(&tree);
            if (!bank || !(*bank == *plain))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    compare(bytes);
    // Inside the plain form, so the reader's string and item paths are met
    // without the fuzzer first finding the whole document's shape.
    compare(R"({"id":"b","name":"N","importedAt":"2025-03-01T08:30:00Z","items":[{"id":"a","title":")" + bytes
            + R"(","text":"X"}]})");
    compare(R"({"id":"b","name":"N","importedAt":"2025-03-01T08:30:00Z","hasFixedID":true,"items":[)" + bytes + "]}");
    return 0;
}
