// The offline indicator of the real program follows the line: silences, a device that goes
// away and comes back under the same path, and paths that are no serial device at all.
#include <gtest/gtest.h>

#include <memory>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"

namespace {

constexpr double kStateSeconds = 5;

class LinkTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        online_picture_ = VirtualPicture(kSteadyFrame, "", 30);
        offline_picture_ = VirtualPicture({}, "", 3);
        ASSERT_TRUE(online_picture_ && offline_picture_);
        // Online: no indicator, and a supply voltage shown, which only an online pass draws.
        online_ = {"the link online", online_picture_.get(), {kLinkStatus, kSupplyVolts}};
        offline_ = {"the offline indicator", offline_picture_.get(), {kLinkStatus}};
        offline_screen_ = {"the air-fuel screen offline", offline_picture_.get()};
    }

    std::unique_ptr<ScreenRaster> online_picture_, offline_picture_;
    ScreenCheck online_, offline_, offline_screen_;
};

TEST_F(LinkTest, OfflineIndicatorComesWithASilenceAndGoesWhenFramesResume) {
    // Frames for 3 s from the simulator's start, then 4 s of silence, and so on.
    const Sim sim = StartSim({"dropout", "--every", "3", "--silence", "4", "--afr", "14.7", "--volts", "12.5"});
    ASSERT_FALSE(sim.device.empty());
    const Clock::time_point sim_start = Clock::now();
    Program p = StartProgram(sim.device, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());

    ASSERT_GE(WaitForScreen(p, online_, 3), 0);
    ASSERT_GE(WaitForScreen(p, offline_, 3 + kStateSeconds), 0);
    Report("offline indicator after the silence began", SecondsSince(sim_start) - 3);
    ASSERT_GE(WaitForScreen(p, online_, 4 + kStateSeconds), 0);
    Report("indicator gone after the frames resumed", SecondsSince(sim_start) - 7);
}

TEST_F(LinkTest, DeviceThatVanishesAndReturnsUnderTheSamePathIsTakenUpAgain) {
    const std::string link = Path("com1");
    Sim first = StartSim({"steady", "--afr", "14.7", "--volts", "12.5", "--link", link});
    ASSERT_FALSE(first.device.empty());
    Program p = StartProgram(link, Path("lpt1"));
    ASSERT_FALSE(p.window.empty());
    ASSERT_GE(WaitForScreen(p, online_, kStateSeconds), 0);

    // The simulator's end closes the line and removes the link: the device is gone.
    StopSim(first);
    const double offline_after = WaitForScreen(p, offline_, 2);
    ASSERT_GE(offline_after, 0) << "offline is due within one time-out";

    const Sim second = StartSim({"steady", "--afr", "14.7", "--volts", "12.5", "--link", link});
    ASSERT_FALSE(second.device.empty());
    const double live_after = WaitForScreen(p, online_, kStateSeconds);
    ASSERT_GE(live_after, 0);
    Report("offline after the device vanished", offline_after);
    Report("live again after the device returned", live_after);

    ASSERT_TRUE(Key(p, "Escape"));
    EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
}

TEST_F(LinkTest, PathThatIsNoSerialDeviceLeavesTheProgramOfflineAndEscStillEndsIt) {
    // A regular file full of good frames: read as a line it would bring the program online.
    const std::string file = Path("frames.bin");
    const std::vector<uint8_t> frames = RepeatedFrames(kSteadyFrame, 1000);
    ASSERT_TRUE(WriteWholeFile(file, std::string(frames.begin(), frames.end())));
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"a missing path", Path("no-such-device")},
        {"a regular file", file},
        {"a directory", Path("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p = StartProgram(c.path, Path("lpt1"));
        ASSERT_FALSE(p.window.empty());
        EXPECT_GE(WaitForScreen(p, offline_screen_, kStateSeconds), 0);
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
    }
}

}  // namespace
