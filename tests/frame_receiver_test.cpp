// The frame receiver on the simulated line, with real 9600-baud timing.
#include "link/frame_receiver.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/sensor_line.h"
#include "platform/virtual/virtual_platform.h"

namespace {

SensorFrame F(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    SensorFrame f{};
    f[1] = a, f[2] = b, f[3] = c, f[4] = d;
    return f;
}

const SensorFrame kZero = F(0, 0, 0, 0);
const SensorFrame kGood = F(0x22, 0x93, 0xC8, 0x82);  // 14.7, 12.5 V

constexpr double kByteMs = kVirtualByteNs / 1e6;

class FrameReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetSensorLineState();
        ResetFrameReceiverState();
        OpenSensorLine();
        VirtualAdvanceMs(500);  // away from time 0, so nothing lines up with a tick by chance
    }

    // Runs one ReceiveFrame and returns how long it took, in ms.
    double Receive() {
        const double start = VirtualNowMs();
        ReceiveFrame();
        EXPECT_EQ(Frame, LastGoodFrame) << "Frame must equal LastGoodFrame on return";
        return VirtualNowMs() - start;
    }

    void SendFromNow(const std::vector<uint8_t>& bytes) { VirtualSend(VirtualNowMs(), bytes); }

    void AcceptGoodFrame() {
        SendFromNow({0x22, 0x93, 0xC8, 0x82});
        Receive();
        ASSERT_EQ(LastGoodFrame, kGood);
    }
};

TEST_F(FrameReceiverTest, ChecksumCalledForByTheFirstThreeBytes) {
    EXPECT_EQ(FrameChecksum(kGood), 0x82);
    EXPECT_EQ(FrameChecksum(F(0x22, 0xFE, 0xC8, 0)), 0x17);
    EXPECT_EQ(FrameChecksum(F(0x22, 0x22, 0xC8, 0)), 0xF3);
    EXPECT_EQ(FrameChecksum(kZero), 0xFF);
}

TEST_F(FrameReceiverTest, FramesAcceptedOrRefusedWithTheirPause) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
        double extra_ms;  // beyond the four bytes' time on the line
    };
    const Case cases[] = {
        {"good frame", {0x22, 0x93, 0xC8, 0x82}, true, 0},
        {"warm-up frame", {0x22, 0xFE, 0xC8, 0x17}, true, 0},
        {"0x22 as supply byte", {0x22, 0x93, 0x22, 0x28}, true, 0},
        {"0x22 as checksum byte", {0x22, 0x93, 0x28, 0x22}, true, 0},
        {"checksum off by one", {0x22, 0x93, 0xC8, 0x83}, false, 0},
        {"air-fuel byte 0x22", {0x22, 0x22, 0xC8, 0xF3}, false, 10},
    };
    for (const Case& c : cases) {
        for (bool after_good : {false, true}) {
            SetUp();
            if (after_good) AcceptGoodFrame();
            const SensorFrame before = LastGoodFrame;
            SendFromNow(c.bytes);
            const double took = Receive();
            const SensorFrame sent = F(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]);
            EXPECT_EQ(Frame, c.accepted ? sent : before) << c.what;
            EXPECT_FALSE(Offline) << c.what;
            EXPECT_NEAR(took, 4 * kByteMs + c.extra_ms, 0.001) << c.what;
        }
    }
}

TEST_F(FrameReceiverTest, StartByteFoundMidStreamAndStaleBytesDropped) {
    // Garbage that waited on the line is discarded; a partial frame before the start byte
    // is skipped byte by byte.
    VirtualSend(0, {0x22, 0x11, 0x22, 0x33});
    SendFromNow({0x93, 0x01, 0x22, 0x93, 0xC8, 0x82});
    Receive();
    EXPECT_EQ(Frame, kGood);
    EXPECT_EQ(VirtualBytesDiscarded(), 4);
}

TEST_F(FrameReceiverTest, CorruptFrameBeforeAnyGoodOneLeavesTheZeroFrame) {
    SendFromNow({0x22, 0x93, 0xC8, 0x83});
    Receive();
    EXPECT_EQ(Frame, kZero);
    EXPECT_FALSE(Offline);
}

TEST_F(FrameReceiverTest, SilenceAfterTwoBytesFillsWithRepeatsAndFails) {
    AcceptGoodFrame();
    SendFromNow({0x22, 0x93});
    const double took = Receive();
    EXPECT_TRUE(Offline);
    EXPECT_EQ(Frame, kGood);
    // 22 93 93 93 fails its checksum (B7); two reads timed out.
    EXPECT_GT(took, 2 * 549.2);
    EXPECT_LT(took, 2 * 604.2 + 3);
}

TEST_F(FrameReceiverTest, SilenceInsideAFrameThenTheRestGivesRepeatedStartByte) {
    AcceptGoodFrame();
    SendFromNow({0x22});
    VirtualSend(VirtualNowMs() + 650, {0xC8, 0x82});  // after the first read has timed out
    Receive();
    EXPECT_EQ(Frame, kGood) << "22 22 C8 82 fails its checksum";
    EXPECT_FALSE(Offline) << "the last read succeeded";
}

TEST_F(FrameReceiverTest, SilentLineTimesOutOnceAndLeavesTheFrame) {
    AcceptGoodFrame();
    const double took = Receive();
    EXPECT_TRUE(Offline);
    EXPECT_EQ(Frame, kGood);
    EXPECT_GT(took, 549.2);
    EXPECT_LT(took, 604.2);
}

TEST_F(FrameReceiverTest, WaitingKeyEndsTheHuntAfterOneByte) {
    AcceptGoodFrame();
    VirtualKey(VirtualNowMs(), 'p');
    SendFromNow({0x55, 0x22, 0x93, 0xC8, 0x82});
    Receive();
    EXPECT_EQ(Frame, kGood);
    EXPECT_FALSE(Offline);
    EXPECT_EQ(VirtualBytesTaken(), 4 + 1);
    EXPECT_EQ(VirtualKeysPending(), 1) << "the key stays waiting";

    // A start byte read while a key waits is still a frame: the three reads follow.
    SetUp();
    VirtualKey(VirtualNowMs(), 'p');
    SendFromNow({0x22, 0xA0, 0xC8, 0x75});
    Receive();
    EXPECT_EQ(Frame, F(0x22, 0xA0, 0xC8, 0x75));
}

TEST_F(FrameReceiverTest, StreamWithoutStartByteEndsOnlyByKeyOrSilence) {
    std::vector<uint8_t> noise(3000, 0x55);
    SendFromNow(noise);
    VirtualKey(VirtualNowMs() + 1000, 27);
    const double took = Receive();
    EXPECT_NEAR(took, 1000, 2);
    EXPECT_FALSE(Offline);
    EXPECT_EQ(Frame, kZero);

    SetUp();
    SendFromNow(std::vector<uint8_t>(500, 0x55));
    const double took2 = Receive();
    EXPECT_TRUE(Offline);
    EXPECT_GT(took2, 500 * kByteMs + 549);
}

}  // namespace
