// The display on a Wayland compositor with no X server of its own to use: weston runs inside
// the test's X server (its X11 backend), the program is given only the Wayland socket. Its
// window shows the picture, pixel for pixel, and Esc ends it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 10;

class WaylandTest : public RealProgramTest {};

TEST_F(WaylandTest, WindowShowsThePictureAndEscEndsIt) {
    const std::vector<std::string> wayland = StartWayland("800", "600");
    ASSERT_FALSE(wayland.empty());
    const auto offline = VirtualPicture({}, "", 3);
    ASSERT_TRUE(offline);

    Launch launch;
    launch.env = wayland;
    launch.x_window = false;
    Program p = StartProgram("/nonexistent/com1", Path("lpt1"), launch);
    ASSERT_GT(p.pid, 0);

    // weston's output is a window on the X screen: the program's picture is somewhere in it.
    // weston draws its own pointer into that output, in the middle until the X pointer moves
    // over it: it is sent to the output's bottom right corner, where no window is placed.
    const std::vector<std::string> x_env = {SearchPathEnv(), "DISPLAY=" + XDisplayName()};
    std::string output;
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "795", "595"}, x_env, 10, &output), 0) << output;
    const std::string shot_path = Path("root.png");
    Screenshot shot;
    Placement found;
    bool seen = false;
    const Clock::time_point start = Clock::now();
    while (!seen && SecondsSince(start) < kStateSeconds && ExitCodeNow(p) < 0) {
        seen = ScreenshotRoot(shot_path) && ReadScreenshotPng(shot_path, &shot) && FindPicture(shot, *offline, {}, &found);
        if (!seen) usleep(100000);
    }
    if (!seen) WriteRasterPng(*offline, Path("expected.png"));
    ASSERT_TRUE(seen) << "the offline picture (" << Path("expected.png") << ") did not appear in weston's output ("
                      << shot_path << "); the program's stderr: " << ReadWholeFile(p.err_path);
    Report("the picture on Wayland after", SecondsSince(start));

    // Keys reach it through weston's window, which has the X server's focus.
    std::string window;
    ASSERT_EQ(RunTool({"xdotool", "search", "--class", "^Weston Compositor$"}, x_env, 10, &window), 0) << window;
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, x_env, 10, &output), 0) << output;
    ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}, x_env, 10, &output), 0) << output;
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

}  // namespace
