// The PC timer's arithmetic, exact over the whole span a program can live through; the line's
// byte time; the looks the colours show.
#include "platform/pc_machine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// TickStartNs(t) is the first nanosecond of tick t: the one before still belongs to t - 1.
void ExpectTickStartsAt(int64_t tick) {
    const int64_t start = TickStartNs(tick);
    EXPECT_EQ(TicksAtNs(start), tick) << "tick " << tick;
    EXPECT_EQ(TicksAtNs(start - 1), tick - 1) << "tick " << tick;
}

TEST(PcMachineTest, FirstTickLastsItsPeriod) {
    EXPECT_EQ(TickStartNs(0), 0);
    EXPECT_EQ(TickStartNs(1), 54925402);  // 65536 / 1193182 s, rounded up to the nanosecond
    EXPECT_EQ(TicksAtNs(54925401), 0);
}

// Short spans take a 64-bit shortcut, long ones the wide product; across the seam nothing may jump.
TEST(PcMachineTest, TicksStartWhereTheCountReachesThemAcrossTheWholeSpan) {
    for (int64_t tick = 1; tick < 100; ++tick) ExpectTickStartsAt(tick);
    for (int64_t tick = 139000; tick < 142000; ++tick) ExpectTickStartsAt(tick);
    for (int64_t tick : {int64_t{1} << 32, int64_t{1} << 36, int64_t{150000000000}}) ExpectTickStartsAt(tick);
}

// The wide product and division on their own, where 64 bits overflow in between (the results
// worked out apart, in arbitrary precision).
TEST(PcMachineTest, WideMulDivIsExact) {
    constexpr int64_t kMax = INT64_MAX;
    const struct {
        int64_t a, b, c, toward_zero, up;
    } cases[] = {
        {0, 5, 7, 0, 0},
        {7, 3, 2, 10, 11},
        {6, 3, 2, 9, 9},
        {kMax, kMax, kMax, kMax, kMax},
        {kMax, 1193182, 65536000000000, 167925437830, 167925437831},
        {4611686018427387903, 3, 7, 1976436865040309101, 1976436865040309102},
        {1000000000000000000, 1000000000, 10000000000, 100000000000000000, 100000000000000000},
        {140737, 65536000000000, 1193182, 7730036182242, 7730036182243},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.toward_zero) << k.a << " * " << k.b << " / " << k.c;
        EXPECT_EQ(MulDivUp(k.a, k.b, k.c), k.up) << k.a << " * " << k.b << " / " << k.c;
        EXPECT_EQ(MulDiv(-k.a, k.b, k.c), -k.toward_zero) << "-" << k.a << " * " << k.b << " / " << k.c;
    }
}

TEST(PcMachineTest, AByteTakesTenBitTimesAt9600Baud) {
    EXPECT_EQ(kPcByteNs, 1041667);  // 10 / 9600 s = 1041666.67 ns
}

// Colour 0 shows the background's look, every other colour its own; both count modulo 16.
TEST(PcMachineTest, ColourZeroTakesTheBackgroundsLook) {
    struct Case {
        int colour, background, shown;
    };
    const Case cases[] = {
        {0, 1, 1},                            // the display's blue background
        {0, 0, 0},  {0, 15, 15}, {0, 17, 1},  // a background beyond 15 counts modulo 16
        {16, 4, 4},                           // so does the colour: 16 is colour 0
        {5, 1, 5},  {15, 1, 15}, {1, 14, 1}, {31, 2, 15},
    };
    for (const Case& c : cases) {
        const PcRgb& want = kPcPalette[c.shown];
        const PcRgb& got = PcShownLook(c.colour, c.background);
        EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
            << "colour " << c.colour << " on background " << c.background;
    }
}

// Each colour's name, as the pictures use it, against the look the adapter gives that number.
TEST(PcMachineTest, ALookIsWrittenAsRedGreenBlueBytes) {
    const struct {
        uint8_t colour;
        uint32_t word;
    } kLooks[] = {
        {kPcBlack, 0x000000u},    {kPcBlue, 0x0000AAu},         {kPcGreen, 0x00AA00u},      {kPcCyan, 0x00AAAAu},
        {kPcRed, 0xAA0000u},      {kPcMagenta, 0xAA00AAu},      {kPcBrown, 0xAA5500u},      {kPcLightGrey, 0xAAAAAAu},
        {kPcDarkGrey, 0x555555u}, {kPcLightBlue, 0x5555FFu},    {kPcLightGreen, 0x55FF55u}, {kPcLightCyan, 0x55FFFFu},
        {kPcLightRed, 0xFF5555u}, {kPcLightMagenta, 0xFF55FFu}, {kPcYellow, 0xFFFF55u},     {kPcWhite, 0xFFFFFFu},
    };
    for (const auto& l : kLooks) EXPECT_EQ(PcLookWord(kPcPalette[l.colour]), l.word) << "colour " << int{l.colour};
}

}  // namespace
