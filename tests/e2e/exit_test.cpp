// How the real program ends: Esc, SIGTERM, SIGHUP and the end of its window end it cleanly (0),
// the break keys and SIGINT end it at once (255), without a display it does not start (1), and
// a display server lost under it ends it with a failure (1).
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // The lost display's line on stderr once when lost, else not at all.
    static void ExpectLostSaid(const std::string& err, bool lost) {
        const size_t at = err.find(kLostLine);
        EXPECT_EQ(at != std::string::npos, lost) << err;
        if (at != std::string::npos) {
            EXPECT_EQ(err.find(kLostLine, at + 1), std::string::npos) << "said once: " << err;
        }
    }

    // Started and showing its reading, so that what follows meets a program at work; on a new
    // X server when a case before ended the last one.
    Program StartRunning() {
        if (!XServerRunning()) StartXServer();
        Program p = StartProgram(sim_.device, Path("lpt1"));
        if (p.window.empty()) return p;
        const ScreenCheck running = {"the air-fuel screen with 14.7", picture_.get(), {kWholeScreen}, {kChartBand}};
        if (WaitForScreen(p, running, kStateSeconds) < 0) p.window.clear();
        return p;
    }

    std::unique_ptr<ScreenRaster> picture_;
    Sim sim_;
};

// A window destroyed under the program by another client leaves nothing to show: the program
// ends as after Esc. A display server that goes away is a failure (a crash, for a supervisor
// to restart), said in one line.
TEST_F(ExitTest, EachWayOfAskingGivesItsExitCode) {
    const struct {
        const char* what;
        std::function<bool(Program&)> ask;
        int code;
        bool lost;  // the lost display's line on stderr
    } cases[] = {
        {"Esc", [this](Program& p) { return Key(p, "Escape"); }, 0, false},
        {"Ctrl+C in the window", [this](Program& p) { return Key(p, "ctrl+c"); }, 255, false},
        {"Ctrl+Break in the window", [this](Program& p) { return Key(p, "ctrl+Pause"); }, 255, false},
        {"SIGINT", [](Program& p) { return kill(p.pid, SIGINT) == 0; }, 255, false},
        {"SIGTERM", [](Program& p) { return kill(p.pid, SIGTERM) == 0; }, 0, false},
        {"SIGHUP", [](Program& p) { return kill(p.pid, SIGHUP) == 0; }, 0, false},
        {"the window asked to close", [this](Program& p) { return AskToClose(p); }, 0, false},
        {"the window destroyed under it", [this](Program& p) { return DestroyWindow(p); }, 0, false},
        {"the display server gone",
         [this](Program&) {
             StopXServer();
             return true;
         },
         1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p = StartRunning();
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(c.ask(p));
        EXPECT_EQ(ExitCode(p, kStateSeconds), c.code) << ReadWholeFile(p.err_path);
        ExpectLostSaid(ReadWholeFile(p.err_path), c.lost);
    }
}

// An X server that stops answering (stopped, hung) must not hold the program in a write to it:
// SIGTERM still ends it at once, and a server that stays so is a lost one, said once.
TEST_F(ExitTest, AServerThatStopsAnsweringHoldsNothingUp) {
    const struct {
        const char* what;
        bool terminate;  // SIGTERM a second after the server stopped
        int code;
        double seconds;  // to end in: a few for the stall to count as lost, and time to fill the connection
    } cases[] = {
        {"SIGTERM while the server is stopped", true, 0, kStateSeconds},
        {"the server stopped for good", false, 1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p = StartRunning();
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(SignalXServer(SIGSTOP));
        const Clock::time_point stopped = Clock::now();
        if (c.terminate) {
            usleep(1000 * 1000);
            ASSERT_EQ(kill(p.pid, SIGTERM), 0);
        }
        EXPECT_EQ(ExitCode(p, c.seconds), c.code) << ReadWholeFile(p.err_path);
        Report(std::string(c.what) + ": until the end", SecondsSince(stopped));
        ExpectLostSaid(ReadWholeFile(p.err_path), c.code == 1);
        StopXServer();
    }
}

// Keys typed far faster than the display takes them (one a pass): like the PC's keyboard
// buffer, only the first few wait, and Esc always gets in, so it is taken within two seconds.
TEST_F(ExitTest, EscAfterABurstOfAThousandKeysEndsItPromptly) {
    Program p = StartRunning();  // online, where a pass is slowest (its 100 ms pause)
    ASSERT_FALSE(p.window.empty());
    const std::vector<std::string> burst(1000, "x");  // x does nothing on the display
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(Keys(p, burst));
    Report("a burst of 1000 keys typed", SecondsSince(typed));
    const Clock::time_point esc = Clock::now();
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, 10), 0);
    Report("Esc after the burst until the end", SecondsSince(esc));
    EXPECT_LT(SecondsSince(esc), 5) << "the keys of the burst kept Esc waiting";
}

TEST_F(ExitTest, NoDisplayEndsWithOnePromptly) {
    const Clock::time_point start = Clock::now();
    Program p = StartProgram(sim_.device, Path("lpt1"), false);
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(ExitCode(p, kStateSeconds), 1) << ReadWholeFile(p.err_path);
    Report("exit without a display", SecondsSince(start));
}

}  // namespace
