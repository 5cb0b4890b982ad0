// The display on a Wayland compositor with no X server of its own to use: weston runs inside
// the test's X server (its X11 backend), the program is given only the Wayland socket. Its
// window shows the picture, pixel for pixel, offline and as the reading and the units change,
// with no OpenGL loaded; Esc ends it; a compositor that goes away under it is a failure, said once.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 10;

class WaylandTest : public RealProgramTest {
protected:
    // weston, and the program on it reading com1.
    Program StartOnWayland(const std::string& com1) {
        const std::vector<std::string> wayland = StartWayland("800", "600");
        if (wayland.empty()) return {};
        Launch launch;
        launch.env = wayland;
        launch.x_window = false;
        // weston's output is a window on the X screen: the program's picture is somewhere in it.
        return StartProgram(com1, Path("lpt1"), launch);
    }

    // Screenshots of the X screen until weston's output shows the picture somewhere.
    bool WaitForPicture(Program& p, const ScreenRaster& expected, const PictureCheck& check, const std::string& name) {
        const std::string shot_path = Path(name + ".root.png");
        Screenshot shot;
        Placement found;
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < kStateSeconds && ExitCodeNow(p) < 0) {
            if (ScreenshotRoot(shot_path) && ReadScreenshotPng(shot_path, &shot) &&
                FindPicture(shot, expected, check, &found)) {
                Report(name + " on Wayland after", SecondsSince(start));
                return true;
            }
            usleep(100000);
        }
        WriteRasterPng(expected, Path(name + ".expected.png"));
        ADD_FAILURE() << name << " (" << Path(name + ".expected.png") << ") did not appear in weston's output ("
                      << shot_path << "); the program's stderr: " << ReadWholeFile(p.err_path);
        return false;
    }
};

TEST_F(WaylandTest, WindowShowsThePictureAndEscEndsIt) {
    const auto offline = VirtualPicture({}, "", 3);
    ASSERT_TRUE(offline);
    Program p = StartOnWayland("/nonexistent/com1");
    ASSERT_GT(p.pid, 0);
    ASSERT_TRUE(WaitForPicture(p, *offline, {}, "the offline picture"));
    ASSERT_TRUE(KeyIntoWayland("Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

// The picture goes to the compositor in shared memory: nothing of OpenGL, EGL or a GPU driver
// is ever loaded for it (they would cost tens of megabytes for a picture that hardly moves).
TEST_F(WaylandTest, TheWindowLoadsNoOpenGL) {
    const auto offline = VirtualPicture({}, "", 3);
    ASSERT_TRUE(offline);
    Program p = StartOnWayland("/nonexistent/com1");
    ASSERT_GT(p.pid, 0);
    ASSERT_TRUE(WaitForPicture(p, *offline, {}, "the offline picture"));
    const std::string maps = ReadWholeFile("/proc/" + std::to_string(p.pid) + "/maps");
    ASSERT_NE(maps.find("libwayland-client"), std::string::npos) << "not a Wayland client:\n" << maps;
    for (const char* library : {"libGL", "libEGL", "libGLX", "libgbm", "libdrm", "/dri/", "libvulkan"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
    ASSERT_TRUE(KeyIntoWayland("Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

// Only the changed parts of the picture are handed over: what the compositor shows after the
// reading comes in, and after L, must still be the whole picture, with nothing left behind.
TEST_F(WaylandTest, PictureFollowsTheReadingAndTheUnits) {
    const auto afr = VirtualPicture(kSteadyFrame, "", 30);
    const auto lambda = VirtualPicture(kSteadyFrame, "l", 30);
    ASSERT_TRUE(afr && lambda);
    const Sim sim = StartSim({"steady", "--afr", "14.7", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartOnWayland(sim.device);
    ASSERT_GT(p.pid, 0);
    const PictureCheck check = {{kWholeScreen}, {kChartBand}};  // the chart moves on with time
    ASSERT_TRUE(WaitForPicture(p, *afr, check, "the air-fuel screen with 14.7"));
    ASSERT_TRUE(KeyIntoWayland("l"));
    ASSERT_TRUE(WaitForPicture(p, *lambda, check, "the lambda screen with 1.00"));
    ASSERT_TRUE(KeyIntoWayland("Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0) << ReadWholeFile(p.err_path);
}

// A compositor that crashes or shuts down leaves nothing to show: exit code 1 and one line, as
// for a lost X server, never the 0 of a user's quit.
TEST_F(WaylandTest, ACompositorGoneIsAFailureSaidOnce) {
    const auto offline = VirtualPicture({}, "", 3);
    ASSERT_TRUE(offline);
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig == SIGKILL ? "weston killed" : "weston shut down");
        Program p = StartOnWayland("/nonexistent/com1");
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(WaitForPicture(p, *offline, {}, "the offline picture"));
        ASSERT_TRUE(SignalWayland(sig));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 1) << ReadWholeFile(p.err_path);
        const std::string err = ReadWholeFile(p.err_path);
        const size_t at = err.find(kLostLine);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(kLostLine, at + 1), std::string::npos) << "said once: " << err;
    }
}

}  // namespace
