/*
 * Pins the exact texts of three size formatters. text rounds to the nearest figure for display,
 * limitText rounds up to whole units, and megabytesText starts from a count of megabytes instead
 * of bytes. Each test passes its formatter and a table of cases to one shared helper.
 */
#include "util/ByteSize.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lark;

namespace {

struct ByteSizeCase {
    qint64 value;
    const char *text;
};

// Takes the formatter as a function pointer, so it must match this signature exactly. The expected
// texts are decoded as UTF-8 because of the Chinese unit, and a failure prints the input value.
void expectTexts(QString (*format)(qint64), std::initializer_list<ByteSizeCase> cases)
{
    for (const ByteSizeCase &c : cases)
        EXPECT_EQ(format(c.value), QString::fromUtf8(c.text)) << c.value;
}

} // namespace

// Every size counts in 1,024s: one file shows the same figure in the model
// list, the file picker and the free-space warning.
TEST(ByteSize, SizesCountInThousandTwentyFours)
{
    // Decimals grow with the unit: 12,700 bytes are 12.4 KB and read "12 KB", 2555 MB are 2.495 GB
    // and read "2.5 GB", and 3.53e12 bytes read "3.21 TB". Trailing zeros go, hence "2 GB". The
    // smallest qint64 has no positive counterpart, so a plain negation before formatting would
    // overflow.
    expectTexts(&byteSize::text, {
                                     {0, "0 字节"},
                                     {1023, "1023 字节"},
                                     {1024, "1 KB"},
                                     {12'700, "12 KB"},
                                     {1023 * 1024, "1023 KB"},
                                     {1'048'064, "1 MB"}, // 1023.5 KB rounds to 1024 KB: the next unit
                                     {1'572'864, "1.5 MB"},
                                     {580LL * 1048576, "580 MB"},
                                     {2'679'710'688, "2.5 GB"},
                                     {2555LL * 1048576, "2.5 GB"},
                                     {2LL * 1073741824, "2 GB"},
                                     {3'530'000'000'000LL, "3.21 TB"},
                                     {-2048, "-2 KB"},
                                     {std::numeric_limits<qint64>::max(), "8 EB"},
                                     {std::numeric_limits<qint64>::min(), "-8 EB"},
                                 });
}

// A limit never reads as less than it is.
TEST(ByteSize, LimitsAreWholeUnitsRoundedUp)
{
    // One byte over is enough for the next unit: 1025 gives "2 KB". GB is the largest unit here,
    // so the maximum, 2^63 - 1, rounds up to 2^33 GB. Rounding by first adding unit - 1 would
    // overflow on that value.
    expectTexts(&byteSize::limitText, {
                                          {0, "0 字节"},
                                          {500, "500 字节"},
                                          {1024, "1 KB"},
                                          {1025, "2 KB"},
                                          {64 * 1024, "64 KB"},
                                          {256 * 1024, "256 KB"},
                                          {4 * 1048576, "4 MB"},
                                          {4 * 1048576 + 1, "5 MB"},
                                          {64LL * 1048576, "64 MB"},
                                          {2LL * 1073741824, "2 GB"},
                                          {std::numeric_limits<qint64>::max(), "8589934592 GB"},
                                      });
}

TEST(ByteSize, MegabyteTotalsTurnToGigabytesAt1024)
{
    // Unlike text, the GB form keeps its decimal, so 1024 reads "1.0 GB". 3135 / 1024 is 3.06,
    // which rounds to 3.1.
    expectTexts(&byteSize::megabytesText, {
                                              {0, "0 MB"},
                                              {580, "580 MB"},
                                              {1023, "1023 MB"},
                                              {1024, "1.0 GB"},
                                              {1536, "1.5 GB"},
                                              {3135, "3.1 GB"},
                                          });
}
