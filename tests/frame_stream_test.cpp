// A byte stream split into frames by the receiver's rules.
#include "link/frame_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the bytes and writes one letter per completed item: g garbage, A accepted, R refused.
std::string Split(const std::vector<uint8_t>& bytes) {
    FrameStream s{};
    std::string items;
    for (uint8_t b : bytes) {
        SensorFrame f{};
        switch (FeedFrameStream(s, b, f)) {
            case StreamItem::kNone: break;
            case StreamItem::kGarbage: items += 'g'; break;
            case StreamItem::kAccepted: items += 'A'; break;
            case StreamItem::kRefused: items += 'R'; break;
        }
    }
    return items;
}

TEST(FrameStreamTest, SplitsAsTheReceiverJudges) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* items;
    };
    const Case cases[] = {
        {"a good frame", {0x22, 0x93, 0xC8, 0x82}, "A"},
        {"warm-up frame", {0x22, 0xFE, 0xC8, 0x17}, "A"},
        {"checksum off by one", {0x22, 0x93, 0xC8, 0x83}, "R"},
        {"air-fuel byte 0x22 with a right checksum", {0x22, 0x22, 0xC8, 0xF3}, "R"},
        {"0x22 as supply byte", {0x22, 0x93, 0x22, 0x28}, "A"},
        {"garbage before a frame", {0x00, 0x93, 0x22, 0x93, 0xC8, 0x82}, "ggA"},
        // The three bytes after a start byte are always taken, even when one of them is a
        // start byte of the next frame: the receiver does the same, so a frame that begins
        // inside a refused one is lost to both.
        {"start byte inside a refused frame", {0x22, 0x00, 0x22, 0x93, 0xC8, 0x82}, "Rgg"},
        {"an incomplete frame at the end", {0x22, 0x93, 0xC8, 0x82, 0x22, 0x93}, "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.bytes), c.items) << c.what;
}

TEST(FrameStreamTest, CompletedFrameHoldsItsFourBytes) {
    FrameStream s{};
    SensorFrame f{};
    const uint8_t bytes[] = {0x22, 0x93, 0xC8, 0x82};
    StreamItem last = StreamItem::kNone;
    for (uint8_t b : bytes) last = FeedFrameStream(s, b, f);
    ASSERT_EQ(last, StreamItem::kAccepted);
    EXPECT_EQ(f[1], 0x22);
    EXPECT_EQ(f[2], 0x93);
    EXPECT_EQ(f[3], 0xC8);
    EXPECT_EQ(f[4], 0x82);
}

}  // namespace
