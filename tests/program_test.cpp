// The whole program on the simulated machine: start-up, passes, keys, pauses and exit codes.
#include "app/program.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/display_loop.h"
#include "app/pause.h"
#include "display/live.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/pc_machine.h"
#include "platform/virtual/virtual_platform.h"
#include "print/report.h"

namespace {

constexpr double kFrameMs = 4 * kVirtualByteNs / 1e6;
constexpr double kMinute = 60000;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetProgramState();
    }

    // Start-up and the display's set-up, ready for single passes.
    void Start() {
        StartUp();
        ASSERT_TRUE(StartDisplay());
    }

    // A controller sending 14.7 at 12.5 V without a pause from `at` for `ms`.
    static void Controller(double at, double ms) {
        VirtualSendFrames(at, {0x22, 0x93, 0xC8, 0x82}, static_cast<int>(ms / kFrameMs));
    }
};

TEST_F(ProgramTest, EscOnASilentLineEndsWithinOneTimeOut) {
    VirtualKey(2000, kEscKey);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_GT(VirtualNowMs(), 2000);
    EXPECT_LT(VirtualNowMs(), 2000 + 605);
    EXPECT_FALSE(VirtualScreenIsOpen());
    EXPECT_FALSE(VirtualDtr()) << "the normal exit drops DTR";
    EXPECT_TRUE(Offline);
}

// The 32-bit tick count wraps after 7.5 years (a replay can reach that far): waits across the
// wrap still end, and the program goes on reading the line past it.
TEST_F(ProgramTest, TheTickCountWrapsAndTimeGoesOn) {
    const double wrap_ms = static_cast<double>(TickStartNs(int64_t{1} << 32)) / 1e6;
    VirtualSetTimeLimitMs(wrap_ms + kMinute);
    VirtualAdvanceMs(wrap_ms - 100);
    const uint32_t before = TickCount();
    WaitPastTick(before + 3);
    ASSERT_TRUE(TickAfter(TickCount(), before + 3)) << TickCount();
    const int64_t waited_from = VirtualNowNs();
    ASSERT_FALSE(SerialAwaitByte(TickCount() + 10));
    ASSERT_GE(VirtualNowNs(), waited_from + 9 * TickStartNs(1));
    Controller(wrap_ms + 1000, 2000);
    VirtualKey(wrap_ms + 5000, kEscKey);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_GT(VirtualBytesTaken(), 0);
}

TEST_F(ProgramTest, EscDuringThePauseIsReadAfterItInTheSamePass) {
    Controller(0, kMinute);
    Start();
    ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    const double pass_start = VirtualNowMs();
    // The receive of the next pass takes at most a frame and a half; the pause comes after it.
    VirtualKey(pass_start + 2 * kFrameMs + 1, kEscKey);
    EXPECT_EQ(RunDisplayPass(), PassOutcome::kEsc);
    EXPECT_EQ(RefreshCount, 2) << "the pass ran to its end: it paused and counted";
}

TEST_F(ProgramTest, KeysActOnePerPassInTheOrderTyped) {
    Controller(0, kMinute);
    Start();
    // Each letter in both cases, each typed in the other units.
    const char typed[] = "LAlaL";
    VirtualKeys(0, typed);
    for (const char* key = typed; *key != '\0'; ++key) {
        RunDisplayPass();
        EXPECT_EQ(LambdaMode, *key == 'L' || *key == 'l') << "after " << *key;
    }
    EXPECT_EQ(VirtualKeysPending(), 0);
}

TEST_F(ProgramTest, ExtendedKeysActThroughTheirScanCodeInTheNextPass) {
    struct Case {
        uint8_t scan;
        bool lambda_before;
        bool lambda_after;
        bool prints;
    };
    const Case cases[] = {
        {80, false, false, true},   // Down arrow: P
        {65, true, false, false},   // F7: A
        {108, false, true, false},  // Alt+F5: l
        {72, true, true, false},    // Up arrow: nothing
    };
    for (const Case& c : cases) {
        SetUp();
        Controller(0, kMinute);
        Start();
        if (c.lambda_before) {
            VirtualKey(0, 'L');
            RunDisplayPass();
        }
        ASSERT_EQ(LambdaMode, c.lambda_before);
        VirtualExtendedKey(VirtualNowMs(), c.scan);
        RunDisplayPass();
        EXPECT_EQ(LastKey, 0);
        EXPECT_EQ(LambdaMode, c.lambda_before) << "the 0 does nothing";
        EXPECT_EQ(VirtualPrinterLinesAttempted(), 0);
        RunDisplayPass();
        EXPECT_EQ(LastKey, c.scan);
        EXPECT_EQ(LambdaMode, c.lambda_after) << int(c.scan);
        EXPECT_EQ(VirtualPrinterLinesAttempted() == 7, c.prints) << int(c.scan);
    }
}

TEST_F(ProgramTest, SurfaceThatCannotOpenEndsWithOneDrawingNothingAndDtrOn) {
    VirtualScreenFailsToOpen(true);
    VirtualKey(0, kEscKey);
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_TRUE(VirtualDtr());
    for (auto& row : Surface.raster.pixel)
        for (uint8_t p : row) ASSERT_EQ(p, 0);
    EXPECT_EQ(VirtualBytesTaken(), 0);
}

// A lost display server is no user's choice: exit 1 for a supervisor to see, yet the line is
// given back as after Esc.
TEST_F(ProgramTest, LostDisplayEndsWithOneAndGivesTheLineBack) {
    Controller(0, kMinute);
    VirtualScreenLost(5000);
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_LT(VirtualNowMs(), 5000 + 200);
    EXPECT_FALSE(VirtualScreenIsOpen());
    EXPECT_FALSE(VirtualDtr()) << "DTR dropped, the line closed";
    EXPECT_FALSE(VirtualLineOpened());
}

TEST_F(ProgramTest, BreakEndsWithTwoFiftyFiveAndNoShutdown) {
    Controller(0, kMinute);
    VirtualBreak(5000);
    EXPECT_EQ(RunProgram(), 255);
    EXPECT_TRUE(VirtualDtr());
    EXPECT_TRUE(VirtualScreenIsOpen()) << "the surface is not closed either";
    EXPECT_LT(VirtualNowMs(), 5000 + 200);
}

TEST_F(ProgramTest, BreakIsHonouredOnASilentLineAndOnNoiseToo) {
    VirtualBreak(1000);
    EXPECT_EQ(RunProgram(), 255);
    EXPECT_LT(VirtualNowMs(), 1000 + 605);

    SetUp();
    VirtualSend(0, std::vector<uint8_t>(20000, 0x55));  // never a start byte
    VirtualBreak(1000);
    EXPECT_EQ(RunProgram(), 255);
    EXPECT_LT(VirtualNowMs(), 1000 + 115) << "the hunt ends at once; the online pass finishes with its pause";
}

TEST_F(ProgramTest, OfflinePassesHoldNoPauseAndAreNotCounted) {
    Start();
    for (int i = 0; i < 5; ++i) {
        const double start = VirtualNowMs();
        RunDisplayPass();
        EXPECT_TRUE(Offline);
        EXPECT_LT(VirtualNowMs() - start, 605) << "one time-out, no pause";
    }
    EXPECT_EQ(RefreshCount, 0);
    EXPECT_EQ(ChartX, 1);
    EXPECT_EQ(PrevChartValue, 0) << "nothing converted";
}

TEST_F(ProgramTest, FirstReadoutComesInTheSeventhOnlinePassOfflineOnesNotCounting) {
    Start();
    // A few online passes, a silent spell, then frames again.
    Controller(0, 250);
    int online = 0;
    for (RunDisplayPass(); !Offline; RunDisplayPass()) ++online;
    ASSERT_GE(online, 2);
    ASSERT_LE(online, 5);
    RunDisplayPass();
    ASSERT_TRUE(Offline);
    EXPECT_EQ(RefreshCount, online);
    Controller(VirtualNowMs() + 100, kMinute);
    for (; online < 6; ++online) {
        RunDisplayPass();
        ASSERT_FALSE(Offline);
    }
    EXPECT_EQ(ShownDigits[2], 0) << "six online passes: nothing shown yet";
    RunDisplayPass();
    EXPECT_EQ(ShownDigits[1] * 100 + ShownDigits[2] * 10 + ShownDigits[3], 147);
    EXPECT_EQ(RefreshCount, 1);
}

TEST_F(ProgramTest, OnlinePassesArePacedByThePause) {
    Controller(0, kMinute);
    Start();
    RunDisplayPass();
    const double start = VirtualNowMs();
    for (int i = 0; i < 100; ++i) RunDisplayPass();
    const double per_pass = (VirtualNowMs() - start) / 100;
    // One frame (4.2 ms, plus up to one more while the hunt syncs) and 55..110 ms of pause.
    EXPECT_GT(per_pass, 55);
    EXPECT_LT(per_pass, 120);
}

TEST_F(ProgramTest, PauseEndsAtTheFirstTickAfterItsTarget) {
    for (double offset : {0.0, 10.0, 54.0}) {
        SetUp();
        VirtualAdvanceMs(1000 + offset);
        const uint32_t tick = TickCount();
        Pause(100);
        EXPECT_EQ(TickCount(), tick + 2) << "100 ms is one tick: ends at the second tick";
        EXPECT_EQ(VirtualNowNs(), VirtualTickStartNs(tick + 2));
        Pause(54);
        EXPECT_EQ(TickCount(), tick + 3) << "54 ms is no tick: ends at the next one";
        Pause(-110);
        EXPECT_EQ(TickCount(), tick + 3) << "a target already passed ends at once";
    }
}

TEST_F(ProgramTest, StartUpSetsTheStartingValues) {
    ChartValue = 99;
    LambdaMode = true;
    ReportAfr = 3;
    StartUp();
    EXPECT_EQ(ChartValue, 147);
    EXPECT_FALSE(LambdaMode);
    EXPECT_EQ(ReportAfr, 0);
    EXPECT_EQ(ReportLambda, 0);
    EXPECT_TRUE(VirtualDtr());
    EXPECT_FALSE(VirtualRts());
}

TEST_F(ProgramTest, SameScenarioGivesTheSamePictureEveryRun) {
    auto run = [] {
        VirtualReset();
        ResetProgramState();
        VirtualSendFrames(0, {0x22, 0xFE, 0xC8, 0x17}, 1000);
        VirtualSendFrames(5000, {0x22, 0xA0, 0xC8, 0x75}, 3000);
        VirtualSend(18000, std::vector<uint8_t>(300, 0x41));
        VirtualSendFrames(25000, {0x22, 0x7D, 0xD0, 0x8E}, 10000);
        VirtualKey(30000, 'L');
        VirtualKey(50000, 'P');
        VirtualKey(70000, kEscKey);
        VirtualSetTimeLimitMs(80000);
        EXPECT_EQ(RunProgram(), 0);
    };
    run();
    static ScreenRaster first;
    std::memcpy(&first, &Surface.raster, sizeof first);
    const std::string report = VirtualPrinterBytes();
    run();
    EXPECT_EQ(std::memcmp(first.pixel, Surface.raster.pixel, sizeof first.pixel), 0);
    EXPECT_EQ(VirtualPrinterBytes(), report);
    EXPECT_FALSE(report.empty());
}

// A picture taken at a moment shows what was drawn by then and nothing drawn later: taken in
// a pass's pause it holds that pass's drawing, taken during its wait for a frame it does not.
TEST_F(ProgramTest, SnapshotHoldsThePictureAsItStoodAtItsMoment) {
    static ScreenRaster before, after, snap;
    auto run_to_pass = [this](int passes) {
        VirtualReset();
        ResetProgramState();
        Controller(0, kMinute);
        Start();
        for (int i = 0; i < passes; ++i) ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    };
    run_to_pass(10);
    const int64_t pass_start = VirtualNowNs();
    before = Surface.raster;
    ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
    const int64_t pass_end = VirtualNowNs();
    after = Surface.raster;
    ASSERT_NE(std::memcmp(before.pixel, after.pixel, sizeof before.pixel), 0) << "the pass draws";

    const struct {
        int64_t at_ns;
        const ScreenRaster* expected;
    } kMoments[] = {
        {pass_start + 1, &before},                        // still waiting for the frame
        {pass_end - kPassPauseMs * 1000000 / 2, &after},  // in the pause after the drawing
    };
    for (const auto& m : kMoments) {
        run_to_pass(10);
        VirtualSnapshotAt(m.at_ns, &snap);
        ASSERT_EQ(RunDisplayPass(), PassOutcome::kGoOn);
        ASSERT_TRUE(VirtualSnapshotTaken());
        EXPECT_EQ(std::memcmp(snap.pixel, m.expected->pixel, sizeof snap.pixel), 0) << m.at_ns - pass_start;
    }
}

}  // namespace
