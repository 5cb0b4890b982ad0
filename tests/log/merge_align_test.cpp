// The offset --align auto finds, on long drives made here: a mixture that idles, cruises in
// closed loop, enriches under load and goes lean on the overrun, in laps that repeat; the
// display's frames of it, and an ECU log whose field is a lagged, scaled, noisy copy of it (a
// wideband channel, or a narrowband sensor that only switches), offsets up to ten minutes
// either way. Everything comes from one seeded generator, so a case fails the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "log/merge/merge_align.h"
#include "log/merge/merge_readings.h"
#include "log_run.h"
#include "support/files.h"
#include "support/rng.h"

namespace {

constexpr double kStepS = 0.01;  // of the mixture's own series

enum class Sensor { kLambda, kVoltsInverted, kNarrowband };
enum class Laps { kNone, kVarying, kExact };

struct Drive {
    double from_s;  // world time of the series' first value
    std::vector<double> afr;
    double lap_s = 0;  // the lap's length (exact laps)
};

double AfrAt(const Drive& d, double w) {
    const double i = std::clamp((w - d.from_s) / kStepS, 0.0, static_cast<double>(d.afr.size() - 1));
    return d.afr[static_cast<size_t>(i)];
}

// One stretch of driving: its target mixture and how it moves about it.
struct Phase {
    double seconds, afr, swing, hz;  // closed loop swings about the target
};

Phase RandomPhase(Rng& rng) {
    switch (rng.Below(4)) {
        case 0: return {rng.Between(10, 60), 14.7, 0.3, rng.Between(0.4, 1.0)};   // idle
        case 1: return {rng.Between(20, 120), 14.7, 0.4, rng.Between(0.8, 2.0)};  // cruise
        case 2: return {rng.Between(3, 15), rng.Between(12.0, 13.2), 0.1, 3.0};   // load
        default: return {rng.Between(2, 10), rng.Between(19.0, 22.0), 0.2, 0.5};  // overrun
    }
}

// The mixture from from_s to to_s: phases one after another (a lap of them over and over when
// lap_s is given, each lap's phases the same, their lengths varied unless exact), followed with
// the engine's lag of a few tenths, the closed loop's swing and a little noise.
Drive MakeDrive(Rng& rng, double from_s, double to_s, Laps laps) {
    std::vector<Phase> lap;
    for (double t = 0; t < (laps == Laps::kNone ? to_s - from_s : 240); t += lap.back().seconds)
        lap.push_back(RandomPhase(rng));
    Drive d{from_s, {}, 0};
    for (const Phase& p : lap) d.lap_s += p.seconds;
    const size_t n = static_cast<size_t>((to_s - from_s) / kStepS) + 1;
    d.afr.reserve(n);
    double level = 14.7, phase_left = 0, swing_at = 0;
    size_t next = 0;
    Phase now = lap[0];
    for (size_t i = 0; i < n; ++i) {
        if (phase_left <= 0) {
            now = lap[next++ % lap.size()];
            if (laps == Laps::kVarying) now.seconds *= rng.Between(0.85, 1.15);
            phase_left = now.seconds;
        }
        phase_left -= kStepS;
        swing_at += now.hz * kStepS;
        const double target = now.afr + now.swing * (std::fmod(swing_at, 1.0) < 0.5 ? 1 : -1);
        level += (target - level) * kStepS / 0.3;
        d.afr.push_back(level + (laps == Laps::kExact ? 0 : rng.Between(-0.05, 0.05)));
    }
    return d;
}

// The display's track of the capture, [0, capture_s] of world time: 20 frames a second.
ReadingTrack MakeTrack(const Drive& d, double capture_s, Rng& rng) {
    ReadingTrack t;
    for (double c = 0; c < capture_s; c += 0.05) {
        const int64_t us = std::llround((c + rng.Between(0, 0.004)) * 1e6);
        int tenths = static_cast<int>(std::lround(AfrAt(d, c) * 10));
        tenths = std::clamp(tenths, 74, 253);
        t.times_us.push_back(us);
        t.afr.push_back(static_cast<uint8_t>(tenths));
        t.supply.push_back(138);
    }
    t.end_us = std::llround(capture_s * 1e6);
    return t;
}

double SensorValue(Sensor s, double afr, Rng& rng, double noise) {
    switch (s) {
        case Sensor::kLambda: return afr / 14.7 + noise * rng.Between(-0.01, 0.01);
        case Sensor::kVoltsInverted: return 5.0 - (afr - 7.35) / 3.0 + noise * rng.Between(-0.05, 0.05);
        default: return (afr < 14.7 ? 0.8 : 0.1) + noise * rng.Between(-0.05, 0.05);
    }
}

struct Case {
    const char* name;
    int rate;         // ECU rows a second
    double offset_s;  // ECU time e is world (capture) time e + offset
    Sensor sensor;
    double sensor_lag_s;  // the ECU's sensor sees the mixture this much later than our probe
    double noise;
    Laps laps;
    bool jump;  // the time 1e9 s on from row 5000 (a clock set wrong)
    bool distinct;
};

const Case kCases[] = {
    {"lambda at 10 a second, 10 minutes later", 10, 600, Sensor::kLambda, 0.15, 1, Laps::kNone, false, true},
    {"inverted volts at 20 a second, 10 minutes earlier", 20, -600, Sensor::kVoltsInverted, 0.2, 1, Laps::kNone, false,
     true},
    {"narrowband at 10 a second, 33 s", 10, 33, Sensor::kNarrowband, 0.4, 1, Laps::kNone, false, true},
    {"narrowband at 50 a second, -250.5 s", 50, -250.5, Sensor::kNarrowband, 0.3, 1, Laps::kNone, false, true},
    {"lambda at 50 a second, much noise", 50, 0.7, Sensor::kLambda, 0.1, 6, Laps::kNone, false, true},
    {"laps that vary, 20 a second, 400 s", 20, 400, Sensor::kLambda, 0.2, 1, Laps::kVarying, false, true},
    {"narrowband over laps that vary, -480 s", 10, -480, Sensor::kNarrowband, 0.3, 1, Laps::kVarying, false, true},
    {"1e9 s on from row 5000, 10 a second, -120 s", 10, -120, Sensor::kLambda, 0.2, 1, Laps::kNone, true, true},
    {"laps driven exactly alike: two offsets as good", 10, 100, Sensor::kLambda, 0.2, 1, Laps::kExact, false, false},
};

TEST(MergeAlignTest, LongDrivesFindTheirOffsetOrSayTwoAreAsGood) {
    Scratch scratch;
    constexpr double kCaptureS = 1800, kEcuS = 1500, kSearchS = 700;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Rng rng{static_cast<uint64_t>(c.rate * 1000 + c.offset_s * 10)};
        const Drive d =
            MakeDrive(rng, std::min(0.0, c.offset_s) - 10, std::max(kCaptureS, c.offset_s + kEcuS) + 10, c.laps);
        const ReadingTrack track = MakeTrack(d, kCaptureS, rng);
        // The ECU's rows a little irregular, as a busy ECU writes them.
        std::string csv = "Time,RPM,Sensor\n";
        const double step = 1.0 / c.rate;
        int row = 0;
        for (double e = 0; e < kEcuS; e += step * rng.Between(0.8, 1.2), ++row) {
            const double t = c.jump && row >= 5000 ? e + 1e9 : e;
            const double v = SensorValue(c.sensor, AfrAt(d, e + c.offset_s - c.sensor_lag_s), rng, c.noise);
            char line[96];
            std::snprintf(line, sizeof line, "%.3f,%d,%.4f\n", 100 + t, 800 + row % 3000, v);
            csv += line;
        }
        const std::string path = scratch.Path("ecu.csv");
        ASSERT_TRUE(WriteWholeFile(path, csv));
        EcuLog log;
        std::string problem;
        ASSERT_TRUE(ReadEcuLog(path, log, problem)) << problem;
        EXPECT_EQ(FirstTimeJump(log).count, c.jump ? 1 : 0);
        FoundOffset found;
        FindOffset(log, FindEcuField(log, "Sensor"), track, 0, kSearchS, 0, found);
        const std::string figures = "offset " + std::to_string(found.offset_s) + ", peak " +
                                    std::to_string(found.peak) + ", next best " + std::to_string(found.next_best) +
                                    " at " + std::to_string(found.next_offset_s);
        ASSERT_FALSE(found.too_wide);
        EXPECT_GE(found.peak, found.next_best) << figures;
        EXPECT_EQ(Distinct(found), c.distinct) << figures;
        if (c.distinct) {
            EXPECT_NEAR(found.offset_s, c.offset_s - c.sensor_lag_s, step + 0.1) << figures;
        } else {
            // Both offsets said are the true one and whole laps on from it, and not the same lap.
            const auto laps_off = [&](double offset) { return (offset - (c.offset_s - c.sensor_lag_s)) / d.lap_s; };
            for (double offset : {found.offset_s, found.next_offset_s})
                EXPECT_NEAR(laps_off(offset), std::round(laps_off(offset)), 1.0 / d.lap_s) << figures;
            EXPECT_NE(std::round(laps_off(found.offset_s)), std::round(laps_off(found.next_offset_s))) << figures;
        }
    }
}

}  // namespace
