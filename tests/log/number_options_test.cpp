// The number options' readers that every subcommand shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "log/common/option_numbers.h"

namespace {

// The range passed is 0 to 0xFFFF, so "65536" is refused for being one past the top, while the
// twenty nines would not fit in 64 bits at all.
TEST(NumberOptionsTest, WholeNumbersAreDecimalOrHexadecimalAndWithinTheirRange) {
    const struct {
        const char* text;
        bool ok;
        uint64_t n;
    } kCases[] = {
        {"15", true, 15},        {"0", true, 0},
        {"0x0D00", true, 0xD00}, {"0XfF", true, 255},
        {"010", true, 10},  // a leading zero is no octal
        {"65536", false, 0},     {"-1", false, 0},
        {"+5", false, 0},        {" 5", false, 0},
        {"5 ", false, 0},        {"0x", false, 0},
        {"0x-1", false, 0},      {"0x 5", false, 0},
        {"", false, 0},          {"99999999999999999999", false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // No accepted case expects 99, so a reader that returns true without storing its result
        // fails the comparison below.
        uint64_t n = 99;
        const bool ok = ReadWhole(c.text, 0, 0xFFFF, n);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(n, c.n);
        }
    }
}

// 876600h is 3155760000 s, exactly the limit. 876601h exceeds it yet still fits in int64_t
// nanoseconds, whereas 2562048h is 9223372800 s, just past what int64_t can hold, so a limit
// checked after a wrapped multiplication could miss it.
TEST(NumberOptionsTest, IdleTimesAreWholeSecondsWithAUnit) {
    const struct {
        const char* text;
        // Zero is free to mark refusal because "0" and "000" are themselves refused.
        int64_t ns;  // 0: refused
    } kCases[] = {
        {"300", 300'000'000'000},
        {"90s", 90'000'000'000},
        {"5m", 300'000'000'000},
        {"1h", 3'600'000'000'000},
        {"0", 0},
        {"1.5m", 0},
        {"5d", 0},
        {"m", 0},
        // At most the 100 years a capture may span, however it is written.
        {"0001", 1'000'000'000},
        {"3155760000", 3'155'760'000'000'000'000},
        {"876600h", 3'155'760'000'000'000'000},
        {"3155760001", 0},
        {"876601h", 0},
        {"2562048h", 0},
        {"99999999999999999999999s", 0},
        {"000", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t ns = 0;
        EXPECT_EQ(ReadIdleTime(c.text, ns), c.ns != 0);
        if (c.ns != 0) {
            EXPECT_EQ(ns, c.ns);
        }
    }
}

}  // namespace
