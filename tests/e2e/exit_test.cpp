// How the real program ends: Esc, SIGTERM, SIGHUP and the end of its window end it cleanly (0),
// the break keys and SIGINT end it at once (255), and without a display it does not start (1).
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 5;

class ExitTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        picture_ = VirtualPicture(kSteadyFrame, "", 30);
        ASSERT_TRUE(picture_);
        sim_ = StartSim({"steady", "--afr", "14.7", "--volts", "12.5"});
        ASSERT_FALSE(sim_.device.empty());
    }

    // Started and showing its reading, so that what follows meets a program at work.
    Program StartRunning() {
        Program p = StartProgram(sim_.device, Path("lpt1"));
        if (p.window.empty()) return p;
        const ScreenCheck running = {"the air-fuel screen with 14.7", picture_.get(), {kWholeScreen}, {kChartBand}};
        if (WaitForScreen(p, running, kStateSeconds) < 0) p.window.clear();
        return p;
    }

    std::unique_ptr<ScreenRaster> picture_;
    Sim sim_;
};

// A window destroyed under the program by another client, or a display server that goes
// away, leaves nothing to show: the program ends as after Esc.
TEST_F(ExitTest, EachWayOfAskingGivesItsExitCode) {
    const struct {
        const char* what;
        std::function<bool(Program&)> ask;
        int code;
    } cases[] = {
        {"Esc", [this](Program& p) { return Key(p, "Escape"); }, 0},
        {"Ctrl+C in the window", [this](Program& p) { return Key(p, "ctrl+c"); }, 255},
        {"Ctrl+Break in the window", [this](Program& p) { return Key(p, "ctrl+Pause"); }, 255},
        {"SIGINT", [](Program& p) { return kill(p.pid, SIGINT) == 0; }, 255},
        {"SIGTERM", [](Program& p) { return kill(p.pid, SIGTERM) == 0; }, 0},
        {"SIGHUP", [](Program& p) { return kill(p.pid, SIGHUP) == 0; }, 0},
        {"the window asked to close", [this](Program& p) { return AskToClose(p); }, 0},
        {"the window destroyed under it", [this](Program& p) { return DestroyWindow(p); }, 0},
        {"the display server gone", [this](Program&) { StopXServer(); return true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!XServerRunning()) {
            ASSERT_NO_FATAL_FAILURE(StartXServer());
        }
        Program p = StartRunning();
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(c.ask(p));
        EXPECT_EQ(ExitCode(p, kStateSeconds), c.code) << ReadWholeFile(p.err_path);
    }
}

TEST_F(ExitTest, NoDisplayEndsWithOnePromptly) {
    const Clock::time_point start = Clock::now();
    Program p = StartProgram(sim_.device, Path("lpt1"), false);
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(ExitCode(p, kStateSeconds), 1) << ReadWholeFile(p.err_path);
    Report("exit without a display", SecondsSince(start));
}

}  // namespace
