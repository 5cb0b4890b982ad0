// The display on every compositor and display server it is meant for, windowed and full screen:
// what the output shows equals the simulated machine's picture of the same reading (digits,
// trace, supply voltage), follows a second reading and a change of units where keys can be
// given, and the program ends with 0 on Esc and with 1 when the compositor goes away.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/compositors.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kEndSeconds = 10;

struct DeskCase {
    Desk desk;
    bool full;
};

std::string CaseName(const ::testing::TestParamInfo<DeskCase>& info) {
    return DeskName(info.param.desk) + (info.param.full ? "FullScreen" : "Windowed");
}

// How GoogleTest prints a case (in ctest's listing too), in place of its bytes.
void PrintTo(const DeskCase& c, std::ostream* os) {
    *os << DeskName(c.desk) << (c.full ? " full screen" : " windowed");
}

class OnDeskTest : public CompositorTest, public ::testing::WithParamInterface<DeskCase> {};

// 13.5 at 12.5 V, then (a second controller on the same line) 15.2 at 14.1 V.
const std::vector<uint8_t> kFirstFrame = FrameBytes(135, 199);
const std::vector<uint8_t> kSecondFrame = FrameBytes(152, 225);

TEST_P(OnDeskTest, ShowsTheReadingsAndEndsOnEsc) {
    const DeskCase c = GetParam();
    const auto first = VirtualPicture(kFirstFrame, "", 30);
    const auto second = VirtualPicture(kSecondFrame, "", 30);
    const auto lambda = VirtualPicture(kSecondFrame, "l", 30);
    ASSERT_TRUE(first && second && lambda);
    StartDesk(c.desk);
    ASSERT_FALSE(HasFatalFailure());

    Sim sim = StartSim({"steady", "--afr", "13.5", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    Program p = StartOnDesk(sim.device, c.full);
    ASSERT_GT(p.pid, 0);
    // The trace's first segments are the same on every run; beyond them it depends on time.
    ASSERT_GE(WaitForDesk(p, *first, {kChartPastFirstSegments}, c.full, "13.5 at 12.5 V"), 0);

    StopSim(sim);
    sim = StartSim({"steady", "--afr", "15.2", "--volts", "14.1", "--link", sim.device});
    ASSERT_FALSE(sim.device.empty());
    GiveLineToUser(sim.device);
    ASSERT_GE(WaitForDesk(p, *second, {kChartBand}, c.full, "15.2 at 14.1 V"), 0);

    if (!CanType()) {
        // Nothing can type here: SIGTERM, which ends the program as Esc does.
        std::printf("[ no keys  ] %s offers no way to give keys; SIGTERM instead of Esc\n", DeskName(c.desk).c_str());
        kill(p.pid, SIGTERM);
        EXPECT_EQ(ExitCode(p, kEndSeconds), 0) << ReadWholeFile(p.err_path);
        return;
    }
    ASSERT_TRUE(TypeKey("l"));
    ASSERT_GE(WaitForDesk(p, *lambda, {kChartBand}, c.full, "1.03 lambda"), 0);
    ASSERT_TRUE(TypeKey("Escape"));
    EXPECT_EQ(ExitCode(p, kEndSeconds), 0) << ReadWholeFile(p.err_path);
}

// A compositor that crashes leaves nothing to show: exit code 1 and one line, never the 0 of a
// user's quit.
TEST_P(OnDeskTest, ACompositorKilledIsAFailureSaidOnce) {
    const DeskCase c = GetParam();
    const auto offline = VirtualPicture({}, "", 3);
    ASSERT_TRUE(offline);
    StartDesk(c.desk);
    ASSERT_FALSE(HasFatalFailure());
    Program p = StartOnDesk("/nonexistent/com1", c.full);
    ASSERT_GT(p.pid, 0);
    ASSERT_GE(WaitForDesk(p, *offline, {}, c.full, "the offline picture"), 0);
    ASSERT_TRUE(KillDesk(SIGKILL));
    EXPECT_EQ(ExitCode(p, kEndSeconds), 1) << ReadWholeFile(p.err_path);
    const std::string err = ReadWholeFile(p.err_path);
    const size_t at = err.find(kLostLine);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(kLostLine, at + 1), std::string::npos) << "said once: " << err;
}

INSTANTIATE_TEST_SUITE_P(Desks, OnDeskTest,
                         ::testing::Values(DeskCase{Desk::kX11, false}, DeskCase{Desk::kX11, true},
                                           DeskCase{Desk::kX11Manager, false}, DeskCase{Desk::kX11Manager, true},
                                           DeskCase{Desk::kCageXwayland, false}, DeskCase{Desk::kCageXwayland, true},
                                           DeskCase{Desk::kCageWayland, false}, DeskCase{Desk::kCageWayland, true},
                                           DeskCase{Desk::kCageHeadlessXwayland, false},
                                           DeskCase{Desk::kCageHeadlessXwayland, true},
                                           DeskCase{Desk::kCageHeadlessWayland, false},
                                           DeskCase{Desk::kCageHeadlessWayland, true},
                                           DeskCase{Desk::kWestonKiosk, false}, DeskCase{Desk::kWestonKiosk, true},
                                           DeskCase{Desk::kWestonDesktop, false}, DeskCase{Desk::kWestonDesktop, true}),
                         CaseName);

// Its proportional set size in kB (0 when unreadable).
long PssKb(pid_t pid) {
    const std::string rollup = ReadWholeFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const size_t at = rollup.find("\nPss:");
    return at == std::string::npos ? 0 : std::atol(rollup.c_str() + at + 5);
}

class MemoryTest : public CompositorTest {
protected:
    // The program on the desk, showing its offline picture: its PSS.
    long Measure(Desk desk) {
        const auto offline = VirtualPicture({}, "", 3);
        if (!offline) return 0;
        StartDesk(desk);
        if (HasFatalFailure()) return 0;
        Program p = StartOnDesk("/nonexistent/com1", false);
        if (p.pid <= 0 || WaitForDesk(p, *offline, {}, false, "the offline picture") < 0) return 0;
        const long pss = PssKb(p.pid);
        std::printf("[ measured ] PSS on %s: %ld kB\n", DeskName(desk).c_str(), pss);
        RecordProperty("PSS kB on " + DeskName(desk), std::to_string(pss));
        kill(p.pid, SIGTERM);
        EXPECT_EQ(ExitCode(p, kEndSeconds), 0);
        return pss;
    }
};

// The window on Wayland is our own shared memory (WaylandTest.TheWindowLoadsNoOpenGL: no
// OpenGL library is loaded for it), and it costs about what the X11 window costs (a measured
// figure, not a time). Both windows are
// 640 x 480: weston's desktop shell leaves the window its size, where a kiosk shell would make
// it the output's (and its buffers with it).
TEST_F(MemoryTest, NativeWaylandCostsAtMostHalfAgainTheX11Figure) {
    const long x11 = Measure(Desk::kX11);
    ASSERT_GT(x11, 0);
    const long wayland = Measure(Desk::kWestonDesktop);
    ASSERT_GT(wayland, 0);
    EXPECT_LE(wayland, x11 * 3 / 2) << "PSS on native Wayland " << wayland << " kB against " << x11 << " kB on X11";
}

}  // namespace
