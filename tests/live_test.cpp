// The live display inside the running program: readout, chart, supply voltage and indicators.
#include "display/live.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/display_loop.h"
#include "app/program.h"
#include "display/screens.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/virtual/virtual_platform.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/picture.h"
#include "support/rng.h"

namespace {

constexpr double kFrameMs = 4 * kVirtualByteNs / 1e6;

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetProgramState();
        StartUp();
        ASSERT_TRUE(StartDisplay());
    }

    // Frames of one reading back to back, from now on for `ms`.
    static void Send(uint8_t afr, uint8_t supply, double ms, double from_ms = -1) {
        const std::vector<uint8_t> bytes = RepeatedFrames(FrameBytes(afr, supply), static_cast<size_t>(ms / kFrameMs));
        VirtualSend(from_ms < 0 ? VirtualNowMs() : from_ms, bytes);
    }

    // The picture a sequence of surface operations gives on a fresh static screen.
    static std::unique_ptr<ScreenRaster> Expected(bool lambda, void (*draw)()) {
        static GraphicsSurface saved;
        std::memcpy(&saved, &Surface, sizeof saved);
        LambdaMode = lambda;
        if (lambda) {
            DrawLambdaScreen();
        } else {
            DrawAfrScreen();
        }
        if (draw != nullptr) draw();
        auto picture = std::make_unique<ScreenRaster>(Surface.raster);
        std::memcpy(&Surface, &saved, sizeof saved);
        return picture;
    }

    static std::unique_ptr<ScreenRaster> Copy() { return std::make_unique<ScreenRaster>(Surface.raster); }

    // The screen against a picture by colour number within a rectangle (corners included): ""
    // when they agree; else the first wrong pixel, the pictures kept (unless `keep` is false:
    // for rectangles that are meant to differ).
    static std::string Against(const ScreenRaster& expected, int x1, int y1, int x2, int y2, bool keep = true) {
        const PictureCheck check = {{{x1, y1, x2, y2}}, {}, true};
        return PictureDifference(Surface.raster, expected, check,
                                 keep ? Keep(std::to_string(x1) + "-" + std::to_string(y1)) : "");
    }

    // The whole screen against a picture, by look.
    static std::string AgainstWhole(const ScreenRaster& expected) {
        return PictureDifference(Surface.raster, expected, {}, Keep("whole"));
    }

    static std::string Keep(const std::string& what) {
        return KeepStem(std::string("LiveTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                        "-" + what);
    }

    // Passes until the next readout refresh (at most six online passes away).
    static void PassesToRefresh() {
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
            if (RefreshCount == 1 && !Offline) return;
        }
        FAIL() << "no refresh within six passes";
    }

    static void Passes(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    }

    // Runs passes until the loop ends, pinning every pass's picture by its checksum in
    // tests/golden/<name>.passes: the last picture alone would miss a fault in a sweep that a
    // later one paints over. The first pass that strays is kept as a picture to look at.
    static void PinEveryPass(const std::string& name) {
        const std::string golden = ReadWholeFile(GoldenPath(name + ".passes"));
        std::string passes, kept;
        PassOutcome outcome = PassOutcome::kGoOn;
        for (int pass = 1; outcome == PassOutcome::kGoOn; ++pass) {
            outcome = RunDisplayPass();
            char line[64];
            std::snprintf(line, sizeof line, "%d %016llx\n", pass,
                          static_cast<unsigned long long>(RasterChecksum(Surface.raster)));
            passes += line;
            if (kept.empty() && !UpdatingGoldens() && !golden.empty() &&
                golden.compare(0, passes.size(), passes) != 0) {
                kept = KeepStem(name + "-pass-" + std::to_string(pass) + ".actual.png");
                WriteRasterPng(Surface.raster, kept);
            }
        }
        EXPECT_EQ(outcome, PassOutcome::kEsc) << "the script's Esc ends the run";
        std::string why;
        EXPECT_TRUE(MatchesGoldenText(passes, name + ".passes", &why)) << why << "\n  the first wrong pass: " << kept;
    }

    static std::string Golden(const std::string& name) {
        std::string why;
        return MatchesGolden(Surface.raster, name, &why) ? "" : why;
    }
};

TEST_F(LiveTest, ChartScaleIsPinnedAtTheBottomRow) {
    const int cases[][2] = {{100, 160}, {147, 348}, {170, 440}, {171, 440}, {250, 440}};
    for (auto& c : cases) EXPECT_EQ(ChartY(static_cast<int16_t>(c[0])), c[1]) << c[0];
}

TEST_F(LiveTest, FirstOnlinePassDrawsOneSegmentAndTheSupplyVoltageOnly) {
    Send(160, 200, 2000);  // 16.0 at 12.5 V
    Passes(1);
    auto expected = Expected(false, [] {
        SetLineMode(LineStyle::kSolid, 3);
        SetPenColour(15);
        DrawLine(64, 348, 67, 400);
        SetTextSize(1);
        DrawText(590, 447, "12.5");
    });
    EXPECT_EQ(AgainstWhole(*expected), "");
    EXPECT_EQ(ChartX, 4);
}

TEST_F(LiveTest, ChangedDigitAloneIsPaintedOut) {
    Send(147, 200, 700);
    Passes(7);
    ASSERT_EQ(ShownDigits[3], 7);
    auto before = Copy();
    while (!Offline) RunDisplayPass();
    Send(148, 200, 2000);
    PassesToRefresh();
    ASSERT_EQ(ShownDigits[3], 8);
    // The first two digit cells are untouched; the third holds an 8 and nothing of the 7.
    EXPECT_EQ(Against(*before, 100, 60, 295, 155), "");
    auto eight = Expected(false, [] {
        SetTextSize(12);
        SetPenColour(15);
        DrawText(400, 60, "8");
    });
    EXPECT_EQ(Against(*eight, 400, 60, 495, 155), "");
}

TEST_F(LiveTest, SweepOf177SegmentsThenTheBandIsClearedInTheSamePass) {
    // A trace along the top row, then along the bottom row: both also cover the row beyond.
    Send(100, 200, 8000);
    Send(250, 200, 30000, VirtualLineBusyUntilNs() / 1e6);
    int segments = 0;
    while (true) {
        const int16_t before = ChartX;
        Passes(1);
        ++segments;
        if (ChartX < before) break;
        ASSERT_EQ(ChartX, before + 3);
    }
    EXPECT_EQ(segments, 177);
    EXPECT_EQ(ChartX, 1);
    // Nothing of the trace is left in the band, and the grid is whole again.
    auto fresh = Expected(false, nullptr);
    EXPECT_EQ(Against(*fresh, 0, 159, kScreenWidth - 1, 441), "");
    EXPECT_EQ(Surface.pen_colour, 1);
    Passes(1);
    EXPECT_EQ(ChartX, 4);
    EXPECT_EQ(Surface.raster.pixel[440][64], 15) << "the next segment starts at x = 64";
    EXPECT_EQ(Surface.raster.pixel[440][63], 14) << "and not before it (the tick)";
}

TEST_F(LiveTest, RestartInLambdaUnitsRedrawsTheLambdaLabels) {
    Send(150, 200, 60000);
    VirtualKey(0, 'L');
    do {
        Passes(1);
    } while (ChartX != 1);
    ASSERT_TRUE(LambdaMode);
    auto lambda = Expected(true, nullptr);
    EXPECT_EQ(Against(*lambda, 0, 150, 639, 445), "");
}

TEST_F(LiveTest, WarmUpHoldsTheChartShowsZerosAndNoSupplyVoltage) {
    Send(150, 200, 1000);
    Send(0xFE, 200, 3000, VirtualLineBusyUntilNs() / 1e6);
    int16_t x_before = ChartX;
    while (Frame[2] != 0xFE) {
        x_before = ChartX;
        Passes(1);
    }
    EXPECT_EQ(ChartX, x_before) << "the first warm-up pass draws no segment";
    auto at_start = Copy();
    for (int i = 0; i < 14; ++i) {
        Passes(1);
        EXPECT_TRUE(WarmupShown);
        EXPECT_EQ(ChartX, x_before);
    }
    EXPECT_EQ(ShownDigits[1] + ShownDigits[2] + ShownDigits[3], 0) << "refreshes in warm-up show 0 0 0";
    auto fresh = Expected(false, [] {
        SetTextSize(2);
        SetPenColour(2);
        DrawText(20, 18, "* WARMUP *");
    });
    EXPECT_EQ(Against(*fresh, 480, 445, 630, 458), "") << "no supply voltage";
    EXPECT_EQ(Against(*fresh, 11, 11, 300, 39), "") << "the warm-up indicator";
    EXPECT_EQ(Against(*at_start, 60, 160, 600, 440), "") << "the chart stands still";
    EXPECT_EQ(Golden("warmup"), "");

    Send(160, 200, 2000, VirtualLineBusyUntilNs() / 1e6);
    while (Frame[2] == 0xFE) Passes(1);
    EXPECT_FALSE(WarmupShown);
    EXPECT_EQ(ChartX, x_before + 3);
    EXPECT_EQ(Surface.raster.pixel[440][x_before + 3 + 60], 15) << "the segment after warm-up starts at the bottom row";
    EXPECT_NE(Against(*fresh, 11, 11, 300, 39, false), "") << "indicator painted out";
    auto clean = Expected(false, nullptr);
    EXPECT_EQ(Against(*clean, 11, 11, 300, 39), "");
}

TEST_F(LiveTest, SingleWarmUpFrameSkipsOneSegment) {
    // One frame just ahead of each pass, so each pass gets exactly the frame meant for it.
    auto pass_with = [](uint8_t afr) {
        VirtualSend(VirtualNowMs() + 1, FrameBytes(afr, 200));
        ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    };
    for (int i = 0; i < 3; ++i) pass_with(150);
    const int16_t x = ChartX;
    pass_with(0xFE);
    EXPECT_TRUE(WarmupShown);
    EXPECT_EQ(ChartX, x);
    pass_with(150);
    EXPECT_FALSE(WarmupShown);
    EXPECT_EQ(ChartX, x + 3);
    EXPECT_EQ(PrevChartValue, 250);
    EXPECT_EQ(Surface.raster.pixel[440][x + 3 + 60], 15) << "the segment starts on the bottom row";
}

TEST_F(LiveTest, OfflinePassesDrawOnlyTheIndicator) {
    Send(150, 200, 1500);
    while (!Offline) Passes(1);
    // The first offline pass shows the indicator; later ones draw nothing new.
    auto offline = Copy();
    Passes(3);
    EXPECT_EQ(AgainstWhole(*offline), "");
    EXPECT_NE(Against(*Expected(false, nullptr), 550, 16, 610, 32, false), "");
    EXPECT_EQ(Golden("offline"), "");
    Send(150, 200, 1500);
    Passes(1);
    EXPECT_EQ(Against(*Expected(false, nullptr), 550, 16, 610, 32), "") << "removed again";
}

TEST_F(LiveTest, ModeSwitchBringsTheDigitsBackAtTheNewPlaces) {
    Send(147, 200, 20000);
    Passes(7);
    ASSERT_EQ(ShownDigits[2], 4);
    VirtualKey(VirtualNowMs(), 'L');
    Passes(1);
    ASSERT_TRUE(LambdaMode);
    EXPECT_EQ(Against(*Expected(true, nullptr), 100, 60, 495, 155), "") << "the digits are wiped";
    PassesToRefresh();
    EXPECT_EQ(ShownDigits[1] * 100 + ShownDigits[2] * 10 + ShownDigits[3], 100);
    auto want = Expected(true, [] {
        SetTextSize(12);
        SetPenColour(15);
        DrawText(100, 60, "1");
        DrawText(300, 60, "0");
        DrawText(400, 60, "0");
    });
    EXPECT_EQ(Against(*want, 100, 60, 495, 155), "");
}

TEST_F(LiveTest, SupplyVoltageTextsReplaceEachOther) {
    const struct {
        uint8_t raw;
        const char* text;
    } cases[] = {{0, "0.0"}, {200, "12.5"}, {207, "13."}, {255, "16."}};
    for (auto& c : cases) {
        Send(150, c.raw, 500);
        Passes(1);
        // Only this pass's text stands at the supply place.
        static const char* text;
        text = c.text;
        auto with_text = Expected(false, [] {
            SetTextSize(1);
            SetPenColour(15);
            DrawText(590, 447, text);
        });
        EXPECT_EQ(Against(*with_text, 590, 447, 629, 454), "") << c.text;
        while (!Offline) Passes(1);
    }
}

TEST_F(LiveTest, LiveScreenAfterAScriptedMinute) {
    // A drive: idle, a rich pull, lean overrun, cruise, with a dropout and a warm-up frame.
    double t = VirtualNowMs();
    const struct {
        uint8_t afr, supply;
        double ms;
    } script[] = {{147, 220, 8000}, {125, 216, 7000},  {178, 222, 5000}, {152, 221, 9000}, {160, 221, 4000},
                  {120, 210, 5000}, {0xFE, 205, 3000}, {147, 218, 8000}, {140, 219, 9000}};
    for (auto& s : script) {
        Send(s.afr, s.supply, s.ms, t);
        t += s.ms;
    }
    VirtualKey(t - 500, kEscKey);
    PinEveryPass("live-minute");
    EXPECT_EQ(Golden("live-minute"), "");
}

TEST_F(LiveTest, EveryPassOfAVariedRunIsPinned) {
    // Minutes of what a car gives: readings that wander, supply swings, noise, silences,
    // warm-up, refused frames, unit switches and reports, long enough for chart restarts.
    // Every text's drawing and removal is in here, in every order the line can give them.
    Rng rng{15};
    double t = VirtualNowMs();
    auto frames = [&](double ms, auto&& make) {
        std::vector<uint8_t> bytes;
        for (double d = 0; d < ms; d += kFrameMs) {
            const std::vector<uint8_t> f = make();
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        VirtualSend(t, bytes);
        t += static_cast<double>(bytes.size()) * kVirtualByteNs / 1e6;
    };
    const char keys[] = {'L', 'P', 'A', 'l', 'a', 'p'};
    int next_key = 0;
    for (int episode = 0; episode < 60; ++episode) {
        const int kind = episode % 6 == 5 ? rng.Below(5) : episode % 6;
        const double ms = rng.Between(800, 5000);
        const uint8_t afr = static_cast<uint8_t>(95 + rng.Below(160));
        switch (kind) {
            case 0:  // a reading that wanders, with the supply stepping now and then
                frames(ms, [&] {
                    // One draw a statement: the order of a call's arguments, or of a product's
                    // operands, is the compiler's, and differs between machines.
                    const uint8_t a = static_cast<uint8_t>(afr + rng.Below(5));
                    const int step = rng.Below(3);
                    const int steps = rng.Below(8);
                    return FrameBytes(a == 0x22 || a == 0xFE ? afr : a, static_cast<uint8_t>(195 + step * steps));
                });
                break;
            case 1:  // line noise
                frames(ms, [&] { return std::vector<uint8_t>{rng.Byte(), rng.Byte(), rng.Byte(), rng.Byte()}; });
                break;
            case 2:  // silence
                t += ms;
                break;
            case 3:  // warm-up frames among good ones
                frames(ms, [&] {
                    const uint8_t supply = static_cast<uint8_t>(180 + rng.Below(40));
                    return FrameBytes(rng.Below(4) == 0 ? afr : 0xFE, supply);
                });
                break;
            case 4:  // refused frames among good ones: bad checksums and the start byte as air-fuel
                frames(ms, [&] {
                    std::vector<uint8_t> f = FrameBytes(rng.Below(3) == 0 ? 0x22 : afr, 205);
                    if (rng.Below(3) == 0) f[3] ^= 0x10;
                    return f;
                });
                break;
        }
        if (episode % 4 == 3) VirtualKey(t - rng.Between(0, ms), static_cast<uint8_t>(keys[next_key++ % 6]));
    }
    VirtualKey(t + 500, kEscKey);
    PinEveryPass("live-varied");
}

}  // namespace
