// When slots fall due, and which of their bytes a batch carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/pacer.h"
#include "sim/scenario.h"

namespace {

TEST(PacerTest, SlotKIsDueAtKOver960Seconds) {
    struct Case {
        int64_t elapsed_ns;
        uint64_t due;
    };
    const Case cases[] = {
        {-1, 0},
        {0, 1},
        {1041666, 1},  // slot 1 is due at 1041666.67 ns
        {1041667, 2},
        {kNsPerSecond - 1, 960},
        {kNsPerSecond, 961},
        {3600 * kNsPerSecond, 3600ull * 960 + 1},
        {1000000000 * kNsPerSecond, 960000000000ull + 1},  // no overflow on the longest run
    };
    for (const Case& c : cases) EXPECT_EQ(SlotsDueBy(c.elapsed_ns), c.due) << c.elapsed_ns;
}

TEST(PacerTest, BatchesFallOnWholeBatchTimesAfterNow) {
    const int64_t cases[][2] = {
        {-5, 0}, {0, kBatchNs}, {kBatchNs - 1, kBatchNs}, {kBatchNs, 2 * kBatchNs}, {7 * kBatchNs + 3, 8 * kBatchNs},
    };
    for (const auto& c : cases) EXPECT_EQ(NextBatchNs(c[0]), c[1]) << c[0];
}

// Batch by batch, the bytes written are exactly the scenario's, in order, silences left out.
TEST(PacerTest, BatchesCarryTheScenarioInOrder) {
    ScenarioSettings set;
    set.kind = ScenarioKind::kDropout;
    set.every_s = 0.1;
    set.silence_s = 0.05;
    ScenarioState reference;
    StartScenario(reference, set, {});
    std::vector<uint8_t> want;
    const int64_t end_ns = 3 * kNsPerSecond;
    for (uint64_t k = 0; k < SlotsDueBy(end_ns); ++k) {
        uint8_t b;
        if (NextLineByte(reference, b)) want.push_back(b);
    }

    ScenarioState s;
    StartScenario(s, set, {});
    uint64_t next = 0;
    std::vector<uint8_t> got, batch;
    size_t empty_batches = 0;
    for (int64_t t = 0; t < end_ns; t = NextBatchNs(t)) {
        TakeDueBytes(s, next, t, batch);
        EXPECT_LE(batch.size(), 1u + kBatchNs * kByteSlotsPerSecond / kNsPerSecond);
        empty_batches += batch.empty();
        got.insert(got.end(), batch.begin(), batch.end());
    }
    TakeDueBytes(s, next, end_ns, batch);
    got.insert(got.end(), batch.begin(), batch.end());
    EXPECT_EQ(next, SlotsDueBy(end_ns));
    EXPECT_EQ(got, want);
    EXPECT_GT(empty_batches, 0u);  // the silences wrote nothing
}

// After a stall, the slots whose moment has long passed are played but not sent.
TEST(PacerTest, ALateBatchSendsOnlyItsRecentSlots) {
    ScenarioSettings set;
    set.kind = ScenarioKind::kReplay;
    std::vector<uint8_t> replay(20000);
    for (size_t i = 0; i < replay.size(); ++i) replay[i] = static_cast<uint8_t>(i);
    ScenarioState s;
    StartScenario(s, set, replay);
    uint64_t next = 0;
    std::vector<uint8_t> batch;
    TakeDueBytes(s, next, 0, batch);
    ASSERT_EQ(batch, std::vector<uint8_t>{0});

    const int64_t stalled_ns = 10 * kNsPerSecond;
    TakeDueBytes(s, next, stalled_ns, batch);
    const uint64_t first_sent = SlotsDueBy(stalled_ns - kLateNs);
    ASSERT_EQ(next, SlotsDueBy(stalled_ns));
    ASSERT_EQ(batch.size(), next - first_sent);
    for (size_t i = 0; i < batch.size(); ++i) ASSERT_EQ(batch[i], static_cast<uint8_t>(first_sent + i));

    TakeDueBytes(s, next, stalled_ns + kBatchNs, batch);  // and the pace goes on from there
    EXPECT_EQ(batch.front(), static_cast<uint8_t>(SlotsDueBy(stalled_ns)));
}

}  // namespace
