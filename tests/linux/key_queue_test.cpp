// The keystroke buffer: 15 keystrokes like the BIOS's, a burst beyond them dropped, two-byte
// keys whole, and Esc (typed, or the quit) always let in, ahead of every key still waiting.
#include "platform/linux/key_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

class KeyQueueTest : public ::testing::Test {
protected:
    void SetUp() override { KeyQueueReset(); }
    void TearDown() override { KeyQueueReset(); }

    static void PushChar(uint8_t c) { KeyQueuePush(&c, 1); }
    static void PushScan(uint8_t scan) {
        const uint8_t key[2] = {0, scan};
        KeyQueuePush(key, 2);
    }
    static std::vector<int> TakeAll() {
        std::vector<int> taken;
        while (!KeyQueueEmpty()) taken.push_back(KeyQueueTake());
        return taken;
    }
};

TEST_F(KeyQueueTest, ABurstKeepsTheFirstFifteenKeystrokesAndEscGoesAheadOfThem) {
    const struct {
        const char* what;
        void (*esc)();
    } cases[] = {
        {"the quit", [] { KeyQueueQuit(); }},
        {"Esc typed", [] { PushChar(27); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyQueueReset();
        for (int i = 0; i < 1000; ++i) PushChar(static_cast<uint8_t>('a' + i % 26));
        c.esc();
        const std::vector<int> taken = TakeAll();
        ASSERT_EQ(taken.size(), 15u);
        EXPECT_EQ(taken[0], 27) << "the way out waits behind no keystroke";
        for (int i = 1; i < 15; ++i) EXPECT_EQ(taken[i], 'a' + i - 1) << "keystroke " << i << ": the newest gave way";
        EXPECT_EQ(KeyQueueTake(), 0) << "an empty buffer gives 0";
    }
    PushChar('x');
    PushChar(27);
    EXPECT_EQ(TakeAll(), (std::vector<int>{27, 'x'})) << "ahead of keys in a buffer with room";
}

TEST_F(KeyQueueTest, TwoByteKeysCountOnceAndComeWhole) {
    for (int i = 0; i < 20; ++i) PushScan(static_cast<uint8_t>(59 + i % 10));  // F1..F10
    const std::vector<int> taken = TakeAll();
    ASSERT_EQ(taken.size(), 30u) << "15 keystrokes of two characters each";
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(taken[2 * i], 0);
        EXPECT_EQ(taken[2 * i + 1], 59 + i % 10);
    }
}

TEST_F(KeyQueueTest, QuitIsQueuedOnceAndNeverSplitsAKeyBeingRead) {
    PushScan(72);  // Up
    for (int i = 0; i < 14; ++i) PushChar('x');
    EXPECT_EQ(KeyQueueTake(), 0);  // half of Up read: the buffer is still full
    KeyQueueQuit();
    KeyQueueQuit();
    std::vector<int> taken = TakeAll();
    ASSERT_EQ(taken.size(), 15u);
    EXPECT_EQ(taken[0], 72) << "Up's scan code still follows its 0";
    EXPECT_EQ(taken[1], 27);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 27), 1) << "one quit";

    PushChar('p');
    EXPECT_EQ(TakeAll(), std::vector<int>{'p'}) << "room again once read";
}

TEST_F(KeyQueueTest, HoldsEscSaysWhetherTheWayOutWaits) {
    EXPECT_FALSE(KeyQueueHoldsEsc());
    PushChar('p');
    PushScan(27);  // Alt+Esc's scan code is 27 too, but no Esc
    EXPECT_FALSE(KeyQueueHoldsEsc());
    PushChar(27);
    EXPECT_TRUE(KeyQueueHoldsEsc());
    EXPECT_EQ(KeyQueueTake(), 27);
    EXPECT_FALSE(KeyQueueHoldsEsc()) << "taken";
}

}  // namespace
