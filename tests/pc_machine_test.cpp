// The PC timer's arithmetic, exact over the whole span a program can live through.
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

// Short spans take a 64-bit shortcut, long ones 128 bits; across the seam nothing may jump.
TEST(PcMachineTest, TicksStartWhereTheCountReachesThemAcrossTheWholeSpan) {
    for (int64_t tick = 1; tick < 100; ++tick) ExpectTickStartsAt(tick);
    for (int64_t tick = 139000; tick < 142000; ++tick) ExpectTickStartsAt(tick);
    for (int64_t tick : {int64_t{1} << 32, int64_t{1} << 36, int64_t{150000000000}}) ExpectTickStartsAt(tick);
}

}  // namespace
