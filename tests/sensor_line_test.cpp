// Byte reception with its time-out, on the simulated line.
#include "link/sensor_line.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"

namespace {

class SensorLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetSensorLineState();
        OpenSensorLine();
    }
};

TEST_F(SensorLineTest, OpenRaisesDtrOnlyAndCloseDropsIt) {
    EXPECT_TRUE(VirtualLineOpened());
    EXPECT_TRUE(VirtualDtr());
    EXPECT_FALSE(VirtualRts());
    CloseSensorLine();
    EXPECT_FALSE(VirtualDtr());
}

TEST_F(SensorLineTest, WaitingByteIsReturnedAtOnce) {
    VirtualSend(0, {0x5A});
    VirtualAdvanceMs(20);
    const double start = VirtualNowMs();
    uint8_t b = 0;
    ReadSensorByte(b);
    EXPECT_EQ(b, 0x5A);
    EXPECT_FALSE(Offline);
    EXPECT_EQ(VirtualNowMs(), start);
}

TEST_F(SensorLineTest, SilenceTimesOutAfterTenToElevenTicksAndKeepsTheByte) {
    // Started at different points within a tick, the wait lasts 549..604 ms.
    for (double offset : {0.0, 1.0, 27.0, 54.9}) {
        SetUp();
        VirtualAdvanceMs(1000 + offset);
        const double start = VirtualNowMs();
        uint8_t b = 0x77;
        ReadSensorByte(b);
        EXPECT_TRUE(Offline);
        EXPECT_EQ(b, 0x77);
        const double waited = VirtualNowMs() - start;
        EXPECT_GE(waited, 549.2) << "offset " << offset;
        EXPECT_LE(waited, 604.2) << "offset " << offset;
    }
}

TEST_F(SensorLineTest, ByteCompletingAtTheDeadlineIsTakenAndOneAfterIsNot) {
    const uint32_t deadline = TickCount() + kByteTimeoutTicks;
    const int64_t timeout_at = VirtualTickStartNs(deadline + 1);
    VirtualSendAtNs(timeout_at - kVirtualByteNs, {0x42});  // completes exactly at the time-out
    uint8_t b = 0;
    ReadSensorByte(b);
    EXPECT_FALSE(Offline);
    EXPECT_EQ(b, 0x42);

    SetUp();
    const uint32_t deadline2 = TickCount() + kByteTimeoutTicks;
    VirtualSendAtNs(VirtualTickStartNs(deadline2 + 1) - kVirtualByteNs + 1, {0x43});
    ReadSensorByte(b);
    EXPECT_TRUE(Offline);
    EXPECT_EQ(b, 0x42);
    ReadSensorByte(b);  // it is still queued for the next read
    EXPECT_FALSE(Offline);
    EXPECT_EQ(b, 0x43);
}

TEST_F(SensorLineTest, EveryByteValueArrivesUnaltered) {
    std::vector<uint8_t> all;
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
    VirtualSend(0, all);
    for (int v = 0; v < 256; ++v) {
        uint8_t b = 0;
        ReadSensorByte(b);
        ASSERT_FALSE(Offline);
        ASSERT_EQ(b, v);
    }
}

TEST_F(SensorLineTest, DiscardDropsWhatArrivedAndNothingLater) {
    uint8_t b = 0;
    DiscardPendingByte();  // nothing waiting: changes nothing
    VirtualSend(0, {1, 2, 3, 4, 5, 6});
    VirtualAdvanceMs(3.5);  // three bytes have completed
    DiscardPendingByte();
    EXPECT_EQ(VirtualBytesDiscarded(), 3);
    ReadSensorByte(b);
    EXPECT_EQ(b, 4);
    EXPECT_GT(VirtualNowMs(), 3.5) << "the byte delivered completed after the discard";
}

// A discard reaches across bursts: the ones that completed go whole, the one still arriving
// keeps what has not completed, and the next read gets its first such byte at its own time.
TEST_F(SensorLineTest, DiscardAcrossBurstsStopsInsideTheOneStillArriving) {
    VirtualSend(0, {1, 2});
    VirtualSend(1, {3});         // queued behind the first: completes at 3 byte times
    VirtualSend(10, {4, 5, 6});  // completes at 10 ms + 1, 2, 3 byte times
    VirtualAdvanceMs(12.5);      // 4 and 5 have completed
    DiscardPendingByte();
    EXPECT_EQ(VirtualBytesDiscarded(), 5);
    uint8_t b = 0;
    ReadSensorByte(b);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(VirtualNowNs(), 10000000 + 3 * kVirtualByteNs);
    ReadSensorByte(b);
    EXPECT_TRUE(Offline);
}

// Many bursts read to the last byte, then more sent: the store that is let go on the way must
// neither lose nor repeat a byte.
TEST_F(SensorLineTest, LineReadToItsLastByteTakesWhatIsSentNext) {
    uint8_t b = 0;
    for (uint8_t v = 0; v < 100; ++v) VirtualSend(VirtualLineBusyUntilNs() / 1e6, {v});
    for (uint8_t v = 0; v < 100; ++v) {
        ReadSensorByte(b);
        ASSERT_EQ(b, v);
    }
    VirtualSend(VirtualNowMs() + 5, {200, 201});
    for (uint8_t v : {200, 201}) {
        ReadSensorByte(b);
        ASSERT_FALSE(Offline);
        EXPECT_EQ(b, v);
    }
    EXPECT_EQ(VirtualNowNs(), 100 * kVirtualByteNs + 5000000 + 2 * kVirtualByteNs);
    EXPECT_EQ(VirtualBytesTaken(), 102);
}

// A line scripted a little ahead of its reader never runs empty; what it has used up is let go
// now and then, which must move nothing that is still to come.
TEST_F(SensorLineTest, LineFedWhileReadDeliversEveryByteInOrderAndOnTime) {
    uint8_t next_value = 0;
    uint8_t expected = 0;
    VirtualSend(0, {next_value++, next_value++});
    for (int burst = 0; burst < 500; ++burst) {
        VirtualSend(VirtualLineBusyUntilNs() / 1e6, {next_value++, next_value++});
        const int64_t arrival = VirtualLineBusyUntilNs() - 3 * kVirtualByteNs;  // the first of the bursts before
        uint8_t b = 0;
        ReadSensorByte(b);
        ASSERT_FALSE(Offline);
        ASSERT_EQ(b, expected++) << "burst " << burst;
        ASSERT_EQ(VirtualNowNs(), arrival) << "burst " << burst;
        ReadSensorByte(b);
        ASSERT_EQ(b, expected++) << "burst " << burst;
    }
    VirtualAdvanceMs(1.5);
    DiscardPendingByte();
    EXPECT_EQ(VirtualBytesDiscarded(), 1);
    uint8_t b = 0;
    ReadSensorByte(b);
    EXPECT_EQ(b, static_cast<uint8_t>(expected + 1));
    ReadSensorByte(b);
    EXPECT_TRUE(Offline) << "nothing was left behind";
}

}  // namespace
