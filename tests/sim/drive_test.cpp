// The levels of the simulated drive, over long stretches of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "sim/drive.h"

namespace {

// Plays the simulated drive frame by frame for three seeds and checks its levels and the order of
// its regimes. The first test covers the warm-up and the change out of it. The second plays 1800 s
// of drive time, gathers the frames of each unbroken stay in a regime as a stint, and adds the
// settled part of every finished stint to that regime's RegimeStats. The means are judged only
// after the run.
struct RegimeStats {
    double afr_sum = 0.0;
    size_t frames = 0;
    size_t stints = 0;
};

TEST(DriveTest, WarmsUpFirstWithTheSupplyRising) {
    for (uint64_t seed : {1u, 2u, 99u}) {
        DriveState d;
        StartDrive(d, seed);
        const int warmup_frames = static_cast<int>(kDriveWarmupS / kDriveFrameS);
        std::vector<SimFrame> frames;
        for (int i = 0; i < warmup_frames + 10; ++i) frames.push_back(DriveNextFrame(d));
        // The last warm-up frame and the nine after it are left unchecked, so the change may fall
        // a frame early or late; only the final frame must have left the warm-up code.
        for (int i = 0; i < warmup_frames - 1; ++i) {
            ASSERT_EQ(frames[i].byte[1], kWarmupAfr) << "seed " << seed << " frame " << i;
            ASSERT_TRUE(FrameValid(frames[i]));
        }
        EXPECT_NE(frames.back().byte[1], kWarmupAfr) << "seed " << seed;
        EXPECT_GT(frames[warmup_frames - 2].byte[2], frames[0].byte[2] + 10) << "seed " << seed;
    }
}

// Each regime's level, averaged over the settled second half of every stint in it.
TEST(DriveTest, RegimesSettleAtTheirLevelsInOrder) {
    for (uint64_t seed : {1u, 2u, 99u}) {
        DriveState d;
        StartDrive(d, seed);
        std::map<DriveRegime, RegimeStats> stats;
        std::vector<SimFrame> stint;
        DriveRegime regime = d.regime;
        const double kRunS = 1800.0;
        // Uses regime by reference, so it must run before regime takes its new value, or the stint
        // would be booked under the wrong regime.
        auto close_stint = [&] {
            RegimeStats& s = stats[regime];
            ++s.stints;
            // Skips the first half, where the level is still moving over from the regime before: a
            // stint of 9 frames counts frames 4 to 8.
            for (size_t i = stint.size() / 2; i < stint.size(); ++i) {
                s.afr_sum += stint[i].byte[1] / 10.0;
                ++s.frames;
            }
            stint.clear();
        };
        while (d.time_s < kRunS) {
            const SimFrame f = DriveNextFrame(d);
            ASSERT_TRUE(FrameValid(f));
            // The regime is read after the frame was made, so the frame that comes with a change
            // opens the new stint.
            if (d.regime != regime) {
                // Warm-up and overrun both lead to idle; otherwise the next enumerator follows, so
                // this relies on the order in which DriveRegime declares them.
                const DriveRegime want = regime == DriveRegime::kWarmup || regime == DriveRegime::kOverrun
                                             ? DriveRegime::kIdle
                                             : static_cast<DriveRegime>(static_cast<int>(regime) + 1);
                ASSERT_EQ(d.regime, want) << "after regime " << static_cast<int>(regime) << ", seed " << seed;
                close_stint();
                regime = d.regime;
            }
            if (regime != DriveRegime::kWarmup) {
                ASSERT_GE(f.byte[2], kRunningSupplyMin);
                ASSERT_LE(f.byte[2], kRunningSupplyMax);
                ASSERT_NE(f.byte[1], kWarmupAfr);
            }
            stint.push_back(f);
        }
        struct Level {
            DriveRegime regime;
            double lo, hi;
        };
        const Level levels[] = {
            {DriveRegime::kIdle, 14.4, 15.0},
            {DriveRegime::kLoad, 12.1, 12.9},
            {DriveRegime::kCruise, 14.6, 15.4},
            {DriveRegime::kOverrun, 17.0, 19.5},
        };
        for (const Level& l : levels) {
            const RegimeStats& s = stats[l.regime];
            // The stint still running at the end is never closed and does not count. The check
            // also keeps the division below from a zero frame count.
            ASSERT_GE(s.stints, 20u) << "regime " << static_cast<int>(l.regime) << ", seed " << seed;
            const double mean = s.afr_sum / s.frames;
            EXPECT_GE(mean, l.lo) << "regime " << static_cast<int>(l.regime) << ", seed " << seed;
            EXPECT_LE(mean, l.hi) << "regime " << static_cast<int>(l.regime) << ", seed " << seed;
        }
    }
}

}  // namespace
