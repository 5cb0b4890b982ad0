// uego-log doctor run as a user runs it, against the paths a user gets wrong and the lines a
// controller (or something else) can be on: each ends with one verdict line and its exit code.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "log_run.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/process.h"

namespace {

constexpr double kToolSeconds = 20;

std::string Binary(const std::string& name) { return std::string(UEGO_BINARY_DIR) + "/" + name; }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DoctorTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (pid_t pid : sims_) KillAndReap(pid);
    }

    std::string Path(const std::string& leaf) const { return scratch_.Path(leaf); }

    // uego-log doctor with these arguments; prefix runs it through another program first.
    static LogRun Doctor(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> all = {"doctor"};
        all.insert(all.end(), args.begin(), args.end());
        return RunLog(all, prefix);
    }

    // uego-sim on a link in the test's directory, once it is up.
    std::string StartSim(const std::vector<std::string>& args) {
        const std::string link = Path("com" + std::to_string(sims_.size() + 1));
        std::vector<std::string> argv = {Binary("uego-sim")};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--link", link});
        const std::string out = Path("sim.out");
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = Spawn(argv, {SearchPathEnv()}, out_fd, 2);
        close(out_fd);
        if (pid < 0) return "";
        sims_.push_back(pid);
        const Clock::time_point start = Clock::now();
        while (ReadWholeFile(out).find('\n') == std::string::npos && SecondsSince(start) < kToolSeconds) usleep(10000);
        return link;
    }

    Scratch scratch_;
    std::vector<pid_t> sims_;
};

// The verdict: the one line on stderr (not ready) or the last line on stdout (ready).
void ExpectVerdict(const LogRun& r, int code, const std::string& path, const std::vector<std::string>& words) {
    EXPECT_EQ(r.code, code) << r.out << r.err;
    const std::string& where = code == 0 ? r.out : r.err;
    const std::string start = code == 0 ? "ready: " + path : "uego-log: " + path + ": ";
    EXPECT_EQ(Count(where, start), 1) << where;
    const std::string line = where.substr(std::min(where.find(start), where.size()));
    EXPECT_EQ(Count(line, "\n"), 1) << "the verdict is the last line: " << where;
    for (const std::string& w : words) EXPECT_NE(line.find(w), std::string::npos) << w << " in: " << line;
    if (code != 0) {
        EXPECT_EQ(Count(r.out, "ready"), 0) << r.out;
    }
}

TEST_F(DoctorTest, PathsThatAreNoUsableLineAreNamedWithTheFix) {
    std::ofstream(Path("frames.bin")) << "\x22\x93\x8a\xc8";
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> words;
    } cases[] = {
        {"a missing path",
         Path("no-such-device"),
         {"cannot open: no such device", "plug the adapter in", "/dev/serial/by-id/"}},
        {"a directory", scratch_.dir(), {"not a serial device (a directory)"}},
        {"a regular file", Path("frames.bin"), {"not a serial device (a regular file)"}},
        {"a character device that is no terminal", "/dev/null", {"not a serial device (a character device)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LogRun r = Doctor({"--device", c.path, "--seconds", "0.2"});
        ExpectVerdict(r, 1, c.path, c.words);
        EXPECT_NE(r.out.find("Serial devices present:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Listening"), std::string::npos) << "nothing to listen to: " << r.out;
        // Every process holds /dev/null: who holds what is no serial device says nothing.
        EXPECT_EQ(r.out.find("open in"), std::string::npos) << "holders listed: " << r.out;
    }
}

TEST_F(DoctorTest, APortHeldByAnotherProgramNamesIt) {
    const std::string line = StartSim({"steady"});
    ASSERT_FALSE(line.empty());
    // Held as the display holds it: its lock and its exclusive mark.
    const int fd = open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    const LogRun r = Doctor({"--device", line, "--seconds", "0.2"});
    ioctl(fd, TIOCNXCL);
    close(fd);
    ExpectVerdict(r, 1, line, {"in use by pid " + std::to_string(getpid()) + " (", "choose another device"});
}

// A process names itself as it likes, and a path comes from outside: the report shows their
// escapes, never works them on the terminal.
TEST_F(DoctorTest, NamesFromOutsideAreShownPrintably) {
    const std::string sim = StartSim({"steady"});
    ASSERT_FALSE(sim.empty());
    const std::string line = Path("com\x1b]2;title\x07");
    ASSERT_EQ(symlink(sim.c_str(), line.c_str()), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = open(sim.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        prctl(PR_SET_NAME, "h\x1b[2J\x07");
        if (fd >= 0 && write(ready[1], "x", 1) == 1) pause();
        _exit(1);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const LogRun r = Doctor({"--device", line, "--seconds", "0.2"});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_NE(r.out.find("pid " + std::to_string(holder) + " (h?[2J?)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Device " + Path("com?]2;title?")), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find_first_of("\x1b\x07"), std::string::npos) << r.out << r.err;
}

TEST_F(DoctorTest, ATerminalThisUserMayNotOpenSaysWhichGroupToJoin) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to look at the device as another user";
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The shape of a serial port on Debian: root:dialout, rw for both, nothing for others.
    ASSERT_EQ(chown(name, 0, 20), 0);
    ASSERT_EQ(chmod(name, 0660), 0);
    const LogRun r = Doctor({"--device", name, "--seconds", "0.2"},
                            {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    close(slave);
    close(master);
    ExpectVerdict(r, 1, name, {"Permission denied", "group dialout", "usermod -aG dialout $USER", "log in again"});
    EXPECT_NE(r.out.find("owner root, group dialout, crw-rw----"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("this user may not open it: group dialout may"), std::string::npos) << r.out;
}

TEST_F(DoctorTest, WhatArrivesOnTheLineIsJudged) {
    // Bytes of every value but the start byte: what a wrong speed or another device gives.
    {
        std::ofstream out(Path("garbage.bin"), std::ios::binary);
        for (int i = 0; i < 1024; ++i) out.put(static_cast<char>(i % 256 == 0x22 ? 0x23 : i % 256));
    }
    const struct {
        const char* what;
        std::vector<std::string> sim;  // empty: a terminal on which nothing is ever sent
        int code;
        std::vector<std::string> words;
        const char* report;  // a line the report holds, or nullptr
    } cases[] = {
        {"silence", {}, 1, {"no bytes: is the controller powered and wired to this port?"}, "  0 bytes"},
        {"garbage",
         {"replay", "--file", Path("garbage.bin"), "--loop"},
         1,
         {"bytes arrive but no valid frames: wrong speed or wrong device"},
         " 0 valid frames"},
        {"a noisy line", {"noise", "--rate", "0.3"}, 1, {"bytes arrive but most are not in valid frames"}, nullptr},
        {"good frames",
         {"steady", "--afr", "12.5", "--volts", "14.1"},
         0,
         {"delivers", "frames/s"},
         "  latest reading: air-fuel 12.5, supply 14.1 V"},
        {"a sensor warming up",
         {"steady", "--afr", "25.4", "--volts", "13.8"},
         0,
         {"delivers"},
         "  latest reading: sensor warming up, supply 13.8 V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1, slave = -1;
        std::string line;
        if (c.sim.empty()) {
            char name[256];
            ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
            line = name;
        } else {
            line = StartSim(c.sim);
            ASSERT_FALSE(line.empty());
        }
        const LogRun r = Doctor({"--device", line, "--seconds", "1"});
        ExpectVerdict(r, c.code, line, c.words);
        EXPECT_NE(r.out.find("Listening for 1 s:"), std::string::npos) << r.out;
        if (c.report != nullptr) {
            EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
        }
        if (master >= 0) {
            close(slave);
            close(master);
        }
    }
}

// An adapter pulled out while doctor listens: the frames heard before do not make it ready.
TEST_F(DoctorTest, AnAdapterUnpluggedWhileListeningIsNotReady) {
    const std::string line = StartSim({"steady"});
    ASSERT_FALSE(line.empty());
    const pid_t sim = sims_.back();
    const pid_t unplug = fork();
    if (unplug == 0) {
        usleep(800000);
        kill(sim, SIGTERM);  // it closes its side of the terminal: a hang-up, as an unplugged adapter
        _exit(0);
    }
    const LogRun r = Doctor({"--device", line, "--seconds", "3"});
    waitpid(unplug, nullptr, 0);
    ExpectVerdict(r, 1, line, {"the device went away while listening (unplugged?)"});
    EXPECT_NE(r.out.find("latest reading"), std::string::npos) << "frames came before: " << r.out;
}

// Without --device, the device the display would take, and why.
TEST_F(DoctorTest, WithoutADeviceItChecksTheOneTheDisplayWouldTake) {
    const std::string com1 = Path("no-such-device");
    const LogRun r = Doctor({"--seconds", "0.2"}, {"env", "UEGO_COM1=" + com1});
    ExpectVerdict(r, 1, com1, {"cannot open: no such device"});
    EXPECT_NE(r.out.find("Device " + com1 + " (UEGO_COM1):"), std::string::npos) << r.out;
}

// Every value the help offers is taken (--seconds up to 60): doctor goes on to the device,
// here a missing one, rather than refuse the command line.
TEST_F(DoctorTest, EveryListeningTimeTheHelpOffersIsTaken) {
    for (const char* seconds : {"60", "0.2", "1e1"}) {
        const LogRun r = Doctor({"--device", Path("no-such-device"), "--seconds", seconds});
        EXPECT_EQ(r.code, 1) << seconds << ": " << r.err;
        EXPECT_NE(r.err.find("no such device"), std::string::npos) << r.err;
    }
}

TEST_F(DoctorTest, ABadCommandLineIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        const char* words;
    } cases[] = {
        {{"--seconds", "0"}, "--seconds expects a number above 0"},
        {{"--seconds", "3x"}, "--seconds expects"},
        {{"--seconds", "60.001"}, "--seconds expects a number above 0, up to 60, not '60.001'"},
        {{"--seconds", "-1"}, "--seconds expects"},
        {{"--seconds", "nan"}, "--seconds expects"},
        {{"--device"}, "needs a value"},
        {{"--colour"}, "unknown option '--colour'"},
        {{"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
    };
    for (const auto& c : cases) {
        const LogRun r = Doctor(c.args);
        EXPECT_EQ(r.code, 2) << c.words;
        EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(see uego-log doctor --help)"), std::string::npos) << r.err;
    }
}

}  // namespace
