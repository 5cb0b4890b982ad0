// The window on the screen: full screen with and without a window manager (the picture as large
// as the screen's aspect allows, centred, black around it, no pointer), drawn again whole when
// resized or shown again, and settings that do not fit or are not understood (a warning, then
// the nearest sound choice).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <X11/Xlib.h>

#include "e2e/forgetful_manager.h"
#include "e2e/pointer.h"
#include "e2e/real_program.h"
#include "e2e/virtual_run.h"
#include "platform/pc_machine.h"
#include "window/scale.h"

namespace {

constexpr double kStateSeconds = 5;

class WindowTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        offline_ = VirtualPicture({}, "", 3);
        ASSERT_TRUE(offline_);
    }

    // The whole X screen until it shows the offline picture placed so.
    double WaitForRoot(Program& p, const Placement& placement, double seconds) {
        return WaitFor(p, "root", placement, seconds);
    }

    // The same for the program's window alone, placed in it so.
    double WaitForWindow(Program& p, const Placement& placement, double seconds) {
        return WaitFor(p, p.window, placement, seconds);
    }

    double WaitFor(Program& p, const std::string& window, const Placement& placement, double seconds) {
        const std::string shot_path = Path(window == "root" ? "root.png" : "window.png");
        Screenshot shot;
        std::string last = "no screenshot was taken";
        const Clock::time_point start = Clock::now();
        do {
            std::string output;
            if (RunTool({"import", "-window", window, "png24:" + shot_path}, XEnv(), 10, &output) == 0 &&
                ReadScreenshotPng(shot_path, &shot)) {
                last = PlacedPictureDifference(shot, *offline_, placement);
                if (last.empty()) return SecondsSince(start);
            }
            usleep(50000);
        } while (SecondsSince(start) < seconds);
        ADD_FAILURE() << "the " << (window == "root" ? "screen" : "window") << " did not show the picture at scale "
                      << placement.scale << " at (" << placement.left << ", " << placement.top << ") within " << seconds
                      << " s: " << last << "\n  screenshot: " << shot_path
                      << "\n  its stderr: " << ReadWholeFile(p.err_path);
        return -1;
    }

    std::vector<std::string> XEnv() { return {SearchPathEnv(), "DISPLAY=" + XDisplayName()}; }

    // An xdotool command on the program's window ("windowsize", "1300", "1000").
    bool WindowTool(Program& p, const std::string& command, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"xdotool", command, "--sync", p.window};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int code = RunTool(argv, XEnv(), 10, &out);
        if (code != 0) ADD_FAILURE() << "xdotool " << command << " failed: " << out;
        return code == 0;
    }

    // The window's size as the X server has it, "WxH".
    std::string WindowSize(Program& p) {
        std::string out;
        RunTool({"xdotool", "getwindowgeometry", "--shell", p.window}, XEnv(), 10, &out);
        int w = 0, h = 0;
        const size_t wat = out.find("WIDTH="), hat = out.find("HEIGHT=");
        if (wat != std::string::npos) w = std::atoi(out.c_str() + wat + 6);
        if (hat != std::string::npos) h = std::atoi(out.c_str() + hat + 7);
        return std::to_string(w) + "x" + std::to_string(h);
    }

    // The offline picture scaled as the window scales it to fill w x h, against the window's
    // screenshots until they agree: "" then, else the first wrong pixel.
    std::string WaitForFilledWindow(Program& p, int w, int h, double seconds) {
        const ScreenRaster& r = *offline_;
        uint32_t palette[16];
        for (int c = 0; c < 16; ++c) palette[c] = PcLookWord(PcShownLook(c, r.background));
        std::vector<uint32_t> want(static_cast<size_t>(w) * h, 0);
        const PixelRect place = PlacePicture(kScreenWidth, kScreenHeight, w, h, false);
        ScalePicture(&r.pixel[0][0], kScreenWidth, kScreenHeight, kScreenWidth, palette,
                     {0, 0, kScreenWidth, kScreenHeight}, place, want.data(), w, h, w);
        const std::string shot_path = Path("window.png");
        std::string last = "no screenshot was taken";
        const Clock::time_point start = Clock::now();
        do {
            Screenshot shot;
            std::string output;
            if (RunTool({"import", "-window", p.window, "png24:" + shot_path}, XEnv(), 10, &output) == 0 &&
                ReadScreenshotPng(shot_path, &shot)) {
                last = shot.width == w && shot.height == h
                           ? ""
                           : "the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
                for (int i = 0; i < w * h && last.empty(); ++i) {
                    const Rgb& got = shot.pixels[static_cast<size_t>(i)];
                    const uint32_t g = uint32_t{got.r} << 16 | uint32_t{got.g} << 8 | got.b;
                    if (g != want[static_cast<size_t>(i)])
                        last = "pixel (" + std::to_string(i % w) + ", " + std::to_string(i / w) + ") differs in " +
                               shot_path;
                }
                if (last.empty()) return "";
            }
            usleep(50000);
        } while (SecondsSince(start) < seconds);
        return last;
    }

    // A window of another client over the whole screen, shown and taken away again: what it
    // covered is the program's to draw again (the server only clears it).
    bool CoverAndUncover() {
        Display* d = XOpenDisplay(XDisplayName().c_str());
        if (d == nullptr) return false;
        const int screen = DefaultScreen(d);
        const Window cover = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, DisplayWidth(d, screen),
                                                 DisplayHeight(d, screen), 0, 0, WhitePixel(d, screen));
        XMapRaised(d, cover);
        XSync(d, False);
        usleep(300 * 1000);
        XDestroyWindow(d, cover);
        XSync(d, False);
        XCloseDisplay(d);
        return true;
    }

    std::unique_ptr<ScreenRaster> offline_;
};

// Full screen takes the picture as large as the screen's aspect allows: on 1280 x 1024 that is
// twice over, the width filled, black above and below.
TEST_F(WindowTest, FullScreenFillsTheScreenWithOrWithoutAWindowManager) {
    const Placement centred = {2, 0, (1024 - 960) / 2};
    for (const bool manager : {false, true}) {
        SCOPED_TRACE(manager ? "under openbox" : "on a bare X server");
        StopXServer();
        ASSERT_NO_FATAL_FAILURE(StartXServer("1280x1024"));
        if (manager) {
            ASSERT_NO_FATAL_FAILURE(StartWindowManager());
        }
        Launch launch;
        launch.env = {"UEGO_FULLSCREEN=1"};
        Program p = StartProgram("/nonexistent/com1", Path("lpt1"), launch);
        ASSERT_FALSE(p.window.empty());
        EXPECT_GE(WaitForRoot(p, centred, kStateSeconds), 0);
        std::string why;
        EXPECT_FALSE(PointerShownAt(XDisplayName(), 700, 500, &why))
            << "the mouse pointer shows over the picture " << why;
        EXPECT_FALSE(PointerShownAt(XDisplayName(), 10, 10, &why)) << "the mouse pointer shows over the border " << why;
        EXPECT_EQ(WindowSize(p), "1280x1024");
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
    }
}

// Each of these leaves the window's old contents wrong or gone: only a whole repaint, borders
// included, brings the picture back.
TEST_F(WindowTest, ResizedHiddenOrShownAgainTheWindowIsDrawnWhole) {
    StopXServer();
    ASSERT_NO_FATAL_FAILURE(StartXServer("1400x1050"));
    Program p = StartProgram("/nonexistent/com1", Path("lpt1"));
    ASSERT_FALSE(p.window.empty());
    EXPECT_GE(WaitForWindow(p, {1, 0, 0}, kStateSeconds), 0);
    // 1300 x 1000 holds scale 2 with 10 columns and 20 rows of black on each side.
    ASSERT_TRUE(WindowTool(p, "windowmove", {"0", "0"}));
    ASSERT_TRUE(WindowTool(p, "windowsize", {"1300", "1000"}));
    EXPECT_GE(WaitForWindow(p, {2, 10, 20}, kStateSeconds), 0) << "after growing to scale 2";
    ASSERT_TRUE(WindowTool(p, "windowunmap"));
    ASSERT_TRUE(WindowTool(p, "windowmap"));
    EXPECT_GE(WaitForWindow(p, {2, 10, 20}, kStateSeconds), 0) << "after being hidden and shown";
    ASSERT_TRUE(CoverAndUncover());
    EXPECT_GE(WaitForWindow(p, {2, 10, 20}, kStateSeconds), 0) << "after being covered and uncovered";
    ASSERT_TRUE(WindowTool(p, "windowsize", {"700", "500"}));
    EXPECT_GE(WaitForWindow(p, {1, 30, 10}, kStateSeconds), 0) << "after shrinking to scale 1";
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

// UEGO_SCALE=fit: the picture fills the window at whatever size it is made, a fractional scale
// too, with nothing of the old contents left (the window's own scaling, on the screen).
TEST_F(WindowTest, FitFillsTheWindowAtAnySize) {
    StopXServer();
    ASSERT_NO_FATAL_FAILURE(StartXServer("1400x1050"));
    Launch launch;
    launch.env = {"UEGO_SCALE=fit"};
    Program p = StartProgram("/nonexistent/com1", Path("lpt1"), launch);
    ASSERT_FALSE(p.window.empty());
    EXPECT_GE(WaitForWindow(p, {1, 0, 0}, kStateSeconds), 0) << "opened at the largest whole scale that fits";
    ASSERT_TRUE(WindowTool(p, "windowmove", {"0", "0"}));
    for (const auto& size : {std::pair{1000, 750}, std::pair{1300, 800}, std::pair{500, 400}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ASSERT_TRUE(WindowTool(p, "windowsize", {std::to_string(size.first), std::to_string(size.second)}));
        EXPECT_EQ(WaitForFilledWindow(p, size.first, size.second, kStateSeconds), "");
    }
    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

// A window manager that misses the request to show the window must neither hang the program
// before its first pass (deaf to SIGTERM) nor leave the window unshown when asked again.
TEST_F(WindowTest, AWindowManagerThatMissesTheRequestToShowTheWindowNeitherHangsNorHidesIt) {
    const struct {
        int shows_at;  // the request the manager grants, 0 for none
        const char* name;
    } cases[] = {{2, "the first request missed"},
                 {7, "shown only well after start-up stopped waiting for it"},
                 {0, "every request missed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopXServer();
        ASSERT_NO_FATAL_FAILURE(StartXServer());
        const pid_t manager = StartForgetfulManager(XDisplayName(), c.shows_at);
        ASSERT_GT(manager, 0) << "the test's window manager did not take over";
        Program p = StartProgram("/nonexistent/com1", Path("lpt1"));
        EXPECT_FALSE(p.window.empty());
        if (c.shows_at > 0) {
            EXPECT_GE(WaitForWindow(p, {1, 0, 0}, kStateSeconds), 0);
            EXPECT_TRUE(Key(p, "Escape"));
        } else {
            usleep(1500000);  // past start-up's wait for the window
            kill(p.pid, SIGTERM);
        }
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
        kill(manager, SIGKILL);
        waitpid(manager, nullptr, 0);
    }
}

TEST_F(WindowTest, SettingsThatDoNotFitOrAreNotUnderstoodAreWarnedOf) {
    // The test's screen is 1024 x 768: scale 1 is the largest that fits a window; full screen
    // is the screen's size.
    const struct {
        const char* setting;
        const char* warning;  // "" for none
        bool fullscreen;
    } cases[] = {
        {"UEGO_SCALE=2", "uego-display: UEGO_SCALE=2 does not fit the screen (1024 x 768); using 1\n", false},
        {"UEGO_SCALE=16", "uego-display: UEGO_SCALE=16 does not fit the screen (1024 x 768); using 1\n", false},
        {"UEGO_SCALE=two", "uego-display: ignoring UEGO_SCALE=two (a whole number from 1 up, or fit)\n", false},
        {"UEGO_FULLSCREEN=yes", "", true},
        {"UEGO_FULLSCREEN=Off", "", false},
        {"UEGO_FULLSCREEN=maybe",
         "uego-display: ignoring UEGO_FULLSCREEN=maybe (1 or 0, yes or no, true or false, on or off)\n", false},
        // Said at the start, with the others, not at a first bell that may never come.
        {"UEGO_BELL_TONE=loud",
         "uego-display: ignoring UEGO_BELL_TONE=loud (1 or 0, yes or no, true or false, on or off)\n", false},
        {"UEGO_BELL_TONE=off", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Launch launch;
        launch.env = {c.setting};
        Program p = StartProgram("/nonexistent/com1", Path("lpt1"), launch);
        ASSERT_FALSE(p.window.empty());
        EXPECT_EQ(WindowSize(p), c.fullscreen ? "1024x768" : "640x480");
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
        const std::string err = ReadWholeFile(p.err_path);
        const std::string name(c.setting, std::strchr(c.setting, '='));
        if (*c.warning == '\0') {
            EXPECT_EQ(err.find(name), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        }
    }
}

}  // namespace
