// Which stored links are of the old "bank:" + collection UUID form, and which
// record files may hold one at all.
#include "storage/LegacyBankLink.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(LegacyBankLink, OnlyACollectionUuidAfterBankIsTheOldForm)
{
    const struct {
        const char *link;
        bool legacy;
    } cases[] = {
        {"bank:0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"bank:0f8fad5b-d9cb-469f-a165-70867728950e/item-1", true},
        {"bank://0F8FAD5B-D9CB-469F-A165-70867728950E//item-1", true}, // empty pieces are skipped
        {"bank:#0123456789abcdef", false},                             // the content-hash form
        {"bank:#0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"bank:", false},
        {"bank:/", false},
        {"bank:唐诗/item-1", false},
        {"bank:0F8FAD5B-D9CB-469F-A165-70867728950", false}, // one digit short
        {"bank:0F8FAD5B-D9CB-469F-A165-70867728950E0", false},
        {"bank:item-1/0F8FAD5B-D9CB-469F-A165-70867728950E", false}, // the UUID must come first
        {"Bank:0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {" bank:0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"https://example.com/bank:0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"text:春眠不觉晓", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(legacyBankLink::isLegacy(QString::fromUtf8(c.link)), c.legacy);
    }
}

TEST(LegacyBankLink, OnlyFilesWithAStringStartingWithBankButNoHashAreDecoded)
{
    const struct {
        const char *bytes;
        bool mayHold;
    } cases[] = {
        {R"({"source":{"link":"bank:0F8FAD5B-D9CB-469F-A165-70867728950E/1"}})", true},
        {R"({"source":{"link":"bank:#0123456789abcdef"}})", false},
        {R"({"a":"bank:#0123","b":"bank:x"})", true}, // a later match counts
        {R"({"link":"https://x/bank:y"})", false},    // not at the start of a string
        {R"({"passage":"bank:"})", true},             // may hold: decoding decides
        {R"({"link":"bank:)", false},                 // cut off right after the marker
        {R"("bank:#)", false},
        {R"({"module":"readAloud"})", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(legacyBankLink::mayHoldLegacy(QByteArray(c.bytes)), c.mayHold);
    }
}
