// The tick clock and its waits on the real machine.
#include <gtest/gtest.h>

#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

TEST(ClockTest, TicksCountFromTheStartAndWaitsEndJustPastTheTarget) {
    PlatformStart();
    const uint32_t start = TickCount();
    const uint32_t target = start + 2;
    WaitPastTick(target);
    const uint32_t after = TickCount();
    EXPECT_TRUE(TickAfter(after, target));
    EXPECT_GE(LinuxNowNs(), LinuxTickStartNs(target + 1) - 1) << "never early";
}

TEST(ClockTest, TickStartsAreReckonedAcrossAWrapOfTheCount) {
    PlatformStart();
    const uint32_t now = TickCount();
    // A target far "below" now in unsigned terms but just ahead of it modulo 2^32.
    EXPECT_GT(LinuxTickStartNs(now + 1), LinuxNowNs() - 1);
    EXPECT_LT(LinuxTickStartNs(now - 1), LinuxNowNs());
    EXPECT_GT(LinuxTickStartNs(now + 0x7FFFFFFFu), LinuxTickStartNs(now + 1));
}

}  // namespace
