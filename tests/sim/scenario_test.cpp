// The byte streams of the scenarios, slot by slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/frames.h"
#include "sim/scenario.h"

namespace {

// Plays scenarios without any clock or device and compares what each byte slot of the line
// carries. Play() starts a scenario and takes one result per slot, a byte value or kSilent, which
// lies outside 0 to 255 and so cannot be mistaken for data. SteadyBytes() plays the same settings
// as the steady scenario, and this is the reference against which dropout, noise and quote are
// measured. The frame bytes themselves are checked first, since the scenario tests build on them.
constexpr int kSilent = -1;

// Starts from a new state on each call, so two calls with equal arguments can be compared slot by
// slot. The replay bytes are taken by value and moved on into the scenario.
std::vector<int> Play(const ScenarioSettings& set, size_t slots, std::vector<uint8_t> replay = {}) {
    ScenarioState s;
    StartScenario(s, set, std::move(replay));
    std::vector<int> out;
    for (size_t i = 0; i < slots; ++i) {
        uint8_t b = 0;
        out.push_back(NextLineByte(s, b) ? b : kSilent);
    }
    return out;
}

ScenarioSettings Settings(ScenarioKind kind, uint64_t seed = 1, double rate = 0.0) {
    ScenarioSettings set;
    set.kind = kind;
    set.seed = seed;
    set.rate = rate;
    return set;
}

// Changes only the kind, so the readings stay those of the scenario under test and any difference
// comes from what that scenario does to the stream.
std::vector<int> SteadyBytes(const ScenarioSettings& set, size_t slots) {
    ScenarioSettings steady = set;
    steady.kind = ScenarioKind::kSteady;
    return Play(steady, slots);
}

TEST(FramesTest, BytesOfReadings) {
    struct Case {
        double afr, volts;
        // For 12.5 and 14.1 the air-fuel byte is 125, or 0x7D, and the supply byte 0xE1. The first
        // three bytes add up to 0x180, and the last is the complement of the low byte 0x80, which
        // is 0x7F.
        SimFrame want;
    };
    const Case cases[] = {
        {12.5, 14.1, {{0x22, 0x7D, 0xE1, 0x7F}}}, {14.7, 13.8, {{0x22, 0x93, 0xDC, 0x6E}}},
        {25.4, 12.0, {{0x22, 0xFE, 0xBF, 0x20}}},  // the warm-up code
        {3.4, 0.0, {{0x22, 0x22, 0x00, 0xBB}}},    // the refused air-fuel byte
        {25.5, 16.0, {{0x22, 0xFF, 0xFF, 0xDF}}},  // held at the top
        {-1.0, -1.0, {{0x22, 0x00, 0x00, 0xDD}}},  // held at the bottom
    };
    for (const Case& c : cases) {
        const SimFrame f = MakeFrame(AfrByte(c.afr), SupplyByte(c.volts));
        for (int i = 0; i < kFrameBytes; ++i) {
            EXPECT_EQ(f.byte[i], c.want.byte[i]) << "afr " << c.afr << " volts " << c.volts << " byte " << i;
        }
        EXPECT_TRUE(FrameValid(f));
        EXPECT_EQ((f.byte[0] + f.byte[1] + f.byte[2] + f.byte[3]) & 0xFF, 0xFF);
    }
    SimFrame bad = MakeFrame(0x93, 0xDC);
    // One flipped bit in the checksum is enough to break the sum of 0xFF.
    bad.byte[3] ^= 1;
    EXPECT_FALSE(FrameValid(bad));
}

TEST(ScenarioTest, SameSettingsGiveSameBytesAndSeedsDiffer) {
    struct Case {
        ScenarioKind kind;
        // Whether another seed must change the bytes; where it is false, they must stay the same.
        bool seeded;
    };
    const Case cases[] = {
        {ScenarioKind::kSteady, false}, {ScenarioKind::kDrive, true}, {ScenarioKind::kDropout, false},
        {ScenarioKind::kNoise, true},   {ScenarioKind::kQuote, true}, {ScenarioKind::kReplay, false},
    };
    const std::vector<uint8_t> replay = {1, 2, 3, 0x22, 0xFF};
    for (const Case& c : cases) {
        // The rate must be above zero, or noise and quote would have nothing random to show and
        // their seeds would make no difference.
        ScenarioSettings set = Settings(c.kind, 5, 0.3);
        // Without the loop the five replay bytes would be followed by silence for the rest of the
        // minute.
        set.loop = true;
        set.every_s = 0.5;
        set.silence_s = 0.25;
        const size_t slots = 60 * kByteSlotsPerSecond;
        const std::vector<int> a = Play(set, slots, replay);
        EXPECT_EQ(a, Play(set, slots, replay)) << ScenarioName(c.kind);
        set.seed = 6;
        // Compares in both directions: a seeded scenario has to differ from the run with seed 5,
        // and an unseeded one has to equal it.
        EXPECT_EQ(a != Play(set, slots, replay), c.seeded) << ScenarioName(c.kind);
    }
}

TEST(ScenarioTest, SteadyRepeatsOneFrame) {
    ScenarioSettings set = Settings(ScenarioKind::kSteady);
    set.afr = 12.5;
    set.volts = 14.1;
    const std::vector<int> bytes = Play(set, 4000);
    const int frame[] = {0x22, 0x7D, 0xE1, 0x7F};
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], frame[i % 4]) << "slot " << i;
}

TEST(ScenarioTest, DropoutAlternatesWholeFramesAndSilence) {
    struct Case {
        double every_s, silence_s;
        // Slots at 960 a second: 0.0105 s is 10.08 slots, which become three frames or 12 slots,
        // and 0.002 s is 1.92 slots, which become 2.
        size_t on_slots, off_slots;
    };
    const Case cases[] = {
        {1.0, 0.5, 960, 480},
        {0.0105, 0.002, 12, 2},  // 10 slots of frames, made up to whole frames
        {0.0001, 0.0001, 4, 1},  // at least one frame, at least one silent slot
    };
    for (const Case& c : cases) {
        ScenarioSettings set = Settings(ScenarioKind::kDropout);
        set.every_s = c.every_s;
        set.silence_s = c.silence_s;
        const size_t cycle = c.on_slots + c.off_slots;
        const std::vector<int> bytes = Play(set, 5 * cycle);
        // Every stretch of frames is compared from the first byte of this one, so each has to
        // begin with a new frame after the silence.
        const std::vector<int> steady = SteadyBytes(set, c.on_slots);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t in_cycle = i % cycle;
            if (in_cycle < c.on_slots) {
                ASSERT_EQ(bytes[i], steady[in_cycle]) << "every " << c.every_s << " slot " << i;
            } else {
                ASSERT_EQ(bytes[i], kSilent) << "every " << c.every_s << " slot " << i;
            }
        }
    }
}

TEST(ScenarioTest, NoiseCorruptsTheGivenFractionOfBytes) {
    struct Case {
        double rate, lo, hi;
    };
    // At 0.05 about 5000 of the 100000 bytes should change, and 4000 to 6000 are accepted. The
    // seed is fixed, so the outcome does not vary from run to run. At 1.0 every byte has to
    // change, so a corrupted byte may never come out with its old value.
    const Case cases[] = {{0.0, 0.0, 0.0}, {0.05, 0.04, 0.06}, {1.0, 1.0, 1.0}};
    const size_t slots = 100000;
    for (const Case& c : cases) {
        const ScenarioSettings set = Settings(ScenarioKind::kNoise, 3, c.rate);
        const std::vector<int> bytes = Play(set, slots);
        const std::vector<int> steady = SteadyBytes(set, slots);
        size_t changed = 0;
        for (size_t i = 0; i < slots; ++i) {
            // Noise alters bytes but never drops one, which is what lets the two streams be
            // compared by index.
            ASSERT_NE(bytes[i], kSilent);
            changed += bytes[i] != steady[i];
        }
        const double fraction = static_cast<double>(changed) / slots;
        EXPECT_GE(fraction, c.lo) << "rate " << c.rate;
        EXPECT_LE(fraction, c.hi) << "rate " << c.rate;
    }
}

TEST(ScenarioTest, QuoteFramesCarryTheRefusedByteWithARightChecksum) {
    struct Case {
        double rate, lo, hi;
    };
    // At 0.25 about 5000 of the 20000 frames should be quoted; 4400 to 5600 are accepted.
    const Case cases[] = {{0.0, 0.0, 0.0}, {0.25, 0.22, 0.28}, {1.0, 1.0, 1.0}};
    const size_t frames = 20000;
    for (const Case& c : cases) {
        const ScenarioSettings set = Settings(ScenarioKind::kQuote, 4, c.rate);
        const std::vector<int> bytes = Play(set, frames * kFrameBytes);
        const std::vector<int> steady = SteadyBytes(set, kFrameBytes);
        size_t quoted = 0;
        for (size_t f = 0; f < frames; ++f) {
            SimFrame frame;
            // Frames are cut at fixed offsets from slot 0, without a search for the start byte, so
            // a single silent or extra slot would upset every frame after it.
            for (int i = 0; i < kFrameBytes; ++i) frame.byte[i] = static_cast<uint8_t>(bytes[f * 4 + i]);
            ASSERT_TRUE(FrameValid(frame)) << "frame " << f;
            ASSERT_EQ(frame.byte[0], kStartByte);
            ASSERT_EQ(frame.byte[2], steady[2]);
            // Telling the frames apart this way needs a steady air-fuel byte other than the start
            // byte; the case with rate 0 would fail if they were equal.
            if (frame.byte[1] == kStartByte) {
                ++quoted;
            } else {
                ASSERT_EQ(frame.byte[1], steady[1]) << "frame " << f;
            }
        }
        const double fraction = static_cast<double>(quoted) / frames;
        EXPECT_GE(fraction, c.lo) << "rate " << c.rate;
        EXPECT_LE(fraction, c.hi) << "rate " << c.rate;
    }
}

TEST(ScenarioTest, ReplaySendsTheFileOnceOrOverAndOver) {
    const std::vector<uint8_t> file = {0x00, 0x22, 0xFF, 0x0D};
    struct Case {
        bool loop;
        // Its length is also the number of slots played: nine for a file of four bytes, so the
        // loop goes round twice and begins a third time, while the single pass ends in five silent
        // slots.
        std::vector<int> want;
    };
    const Case cases[] = {
        {false, {0x00, 0x22, 0xFF, 0x0D, kSilent, kSilent, kSilent, kSilent, kSilent}},
        {true, {0x00, 0x22, 0xFF, 0x0D, 0x00, 0x22, 0xFF, 0x0D, 0x00}},
    };
    for (const Case& c : cases) {
        ScenarioSettings set = Settings(ScenarioKind::kReplay);
        set.loop = c.loop;
        EXPECT_EQ(Play(set, c.want.size(), file), c.want) << "loop " << c.loop;
    }
}

}  // namespace
