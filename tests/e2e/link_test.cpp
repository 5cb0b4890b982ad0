// The offline indicator of the real program follows the line: silences, a device that goes
// away and comes back under the same path (also behind the recorder), and paths that are no
// serial device at all. A line that floods the program with bytes it never finishes hunting
// through leaves it answering.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "e2e/real_program.h"
#include "e2e/virtual_run.h"
#include "log/read_back.h"

namespace {

constexpr double kStateSeconds = 5;

// A pseudo-terminal written with zero bytes as fast as it takes them, by a thread of the test:
// no start byte ever comes, and the line is never silent long enough to wait on.
struct Flood {
    int master = -1;
    std::string link;  // a name that goes away with the flood (see StartSim)
    std::atomic<bool> stop{false};
    std::atomic<long long> written{0};
    std::thread writer;
};

bool StartFlood(Flood& f, const std::string& link) {
    f.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f.master < 0 || grantpt(f.master) != 0 || unlockpt(f.master) != 0) return false;
    const char* name = ptsname(f.master);
    if (name == nullptr || symlink(name, link.c_str()) != 0) return false;
    f.link = link;
    f.writer = std::thread([&f] {
        static const char zeros[4096] = {};
        while (!f.stop) {
            const ssize_t n = write(f.master, zeros, sizeof zeros);
            if (n > 0) {
                f.written += n;
                continue;
            }
            // Full, or nobody has the terminal open yet: wait for room, a little at a time.
            pollfd pfd = {f.master, POLLOUT, 0};
            if (poll(&pfd, 1, 10) < 0 || (pfd.revents & (POLLHUP | POLLERR))) usleep(1000);
        }
    });
    return true;
}

void StopFlood(Flood& f) {
    f.stop = true;
    if (f.writer.joinable()) f.writer.join();
    if (!f.link.empty()) unlink(f.link.c_str());
    if (f.master >= 0) close(f.master);
    f.master = -1;
}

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

    // The simulator's end closes the line and removes the link: the device is gone; then a
    // new one under the same path. Offline, live again, and Esc still ends the program.
    void VanishAndReturn(Program& p, Sim& first, const std::vector<std::string>& sim_args, const std::string& where) {
        StopSim(first);
        const double offline_after = WaitForScreen(p, offline_, 2);
        ASSERT_GE(offline_after, 0) << "offline is due within one time-out";
        const Sim second = StartSim(sim_args);
        ASSERT_FALSE(second.device.empty());
        const double live_after = WaitForScreen(p, online_, kStateSeconds);
        ASSERT_GE(live_after, 0);
        Report("offline" + where + " after the device vanished", offline_after);
        Report("live again" + where + " after the device returned", live_after);
        ASSERT_TRUE(Key(p, "Escape"));
        EXPECT_EQ(ExitCode(p, kStateSeconds), 0);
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

    VanishAndReturn(p, first, {"steady", "--afr", "14.7", "--volts", "12.5", "--link", link}, "");
}

TEST_F(LinkTest, DisplayBehindTheRecorderFollowsTheDeviceAwayAndBackAndEndsOnEsc) {
    const std::string link = Path("com1"), capture = Path("drive.ucap");
    const std::vector<std::string> steady = {"steady", "--afr", "14.7", "--volts", "12.5", "--link", link};
    Sim first = StartSim(steady);
    ASSERT_FALSE(first.device.empty());
    // uego-log record between the device and the display, taking the device by the same path.
    const std::string record = std::string(UEGO_BINARY_DIR) + "/uego-log";
    Launch launch;
    launch.tap = {record, "record", "-o", capture, "--exec"};
    Program p = StartProgram(link, Path("lpt1"), launch);
    ASSERT_FALSE(p.window.empty());
    ASSERT_GE(WaitForScreen(p, online_, kStateSeconds), 0);

    VanishAndReturn(p, first, steady, " behind the tap");
    ASSERT_FALSE(HasFatalFailure());
    const ReadCapture c = ReadBack(capture);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.ended);
    ASSERT_EQ(c.events.size(), 4u);
    EXPECT_EQ(c.events[1], LineEvent::kLost);
    EXPECT_EQ(c.events[2], LineEvent::kReopened);
    EXPECT_GT(c.event_at[1], 0u) << "bytes before the loss";
    EXPECT_GT(c.bytes.size(), c.event_at[2]) << "bytes after the return";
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

TEST_F(LinkTest, FloodOfBytesWithoutAStartByteLeavesEveryWayOutWorking) {
    // The first pass hunts through the flood for as long as it lasts; nothing of it is drawn.
    auto hunting = VirtualPicture({}, "", 0);
    ASSERT_TRUE(hunting);
    const ScreenCheck shown = {"the air-fuel screen during the flood", hunting.get()};
    const struct {
        const char* what;
        std::function<bool(Program&)> ask;
    } cases[] = {
        {"Esc", [this](Program& p) { return Key(p, "Escape"); }},
        {"SIGTERM", [](Program& p) { return kill(p.pid, SIGTERM) == 0; }},
        {"the window asked to close", [this](Program& p) { return AskToClose(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Flood flood;
        ASSERT_TRUE(StartFlood(flood, Path("flood.com1"))) << "cannot make a pseudo-terminal";
        Program p = StartProgram(flood.link, Path("lpt1"));
        if (!p.window.empty()) {
            EXPECT_GE(WaitForScreen(p, shown, kStateSeconds), 0) << "the window is served during the flood";
            const long long before = flood.written;
            usleep(300000);
            // Far beyond the 960 bytes a second of a real line: the program is kept hunting.
            EXPECT_GT(flood.written - before, 30000) << "the flood flowed";
            const Clock::time_point asked = Clock::now();
            if (c.ask(p)) {
                const int code = ExitCode(p, 2);
                EXPECT_EQ(code, 0) << ReadWholeFile(p.err_path);
                if (code == 0) Report(std::string("ended during a flood by ") + c.what, SecondsSince(asked));
            }
        }
        StopFlood(flood);
        if (HasFatalFailure() || p.window.empty()) return;
    }
}

}  // namespace
