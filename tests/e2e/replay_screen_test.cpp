// uego-log screen against the real program: a capture played into uego-display (by the
// simulator, at its recorded times) shows what `uego-log screen --at` says it shows. Only the
// chart's newest end may differ: the real program's passes keep their own phase.
#include <gtest/gtest.h>

#include "e2e/real_program.h"

namespace {

class ReplayScreenTest : public RealProgramTest {
protected:
    // The picture uego-log screen gives for the capture at `at`.
    std::unique_ptr<ScreenRaster> LogScreen(const std::string& capture, const std::string& at) {
        auto raster = std::make_unique<ScreenRaster>();
        const std::string png = Path("log-screen-" + at + ".png");
        std::string output;
        const int code = RunTool({std::string(UEGO_BINARY_DIR) + "/uego-log", "screen", capture, "--at", at, "-o", png},
                                 {SearchPathEnv()}, 30, &output);
        if (code != 0 || !ReadRasterPng(png, raster.get())) {
            ADD_FAILURE() << "uego-log screen --at " << at << " failed: " << output;
            return nullptr;
        }
        return raster;
    }
};

// The columns of the chart band where `later` shows more trace than `earlier`: its newest end,
// widened by a few passes (3 pixels each) either way.
Area NewestChartEnd(const ScreenRaster& earlier, const ScreenRaster& later) {
    int end = kChartBand.x1;
    for (int y = kChartBand.y1; y <= kChartBand.y2; ++y)
        for (int x = kChartBand.x1; x <= kChartBand.x2; ++x)
            if (earlier.pixel[y][x] != later.pixel[y][x] && x > end) end = x;
    constexpr int kPasses = 4;
    return {std::max(kChartBand.x1, end - 3 * kPasses), kChartBand.y1, std::min(kChartBand.x2, end + 3 * kPasses),
            kChartBand.y2};
}

TEST_F(ReplayScreenTest, TheRealProgramShowsWhatScreenAtSays) {
    // 14.7 at 13.8 V, silent for 1.5 s every 2 s, the second silence lasting to the end.
    const std::string capture = std::string(UEGO_SOURCE_DIR) + "/tests/captures/dropout.ucap";
    const auto blank = LogScreen(capture, "0");
    const auto online = LogScreen(capture, "5");   // online again after the first silence
    const auto ended = LogScreen(capture, "6.4");  // offline in the last silence
    ASSERT_TRUE(blank && online && ended);

    const Sim sim = StartSim({"replay", "--file", capture});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());
    // The real chart's end sweeps through the band left open while the screen is online, and
    // stands still once the line is silent for good.
    const ScreenCheck online_check = {"online again", online.get(), {kWholeScreen}, {NewestChartEnd(*blank, *online)}};
    const ScreenCheck ended_check = {"offline at the end", ended.get(), {kWholeScreen}, {NewestChartEnd(*blank, *ended)}};
    EXPECT_GE(WaitForScreen(p, online_check, 8), 0);
    EXPECT_GE(WaitForScreen(p, ended_check, 10), 0);
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, 5), 0);
}

}  // namespace
