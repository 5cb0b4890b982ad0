// The built uego-sim as a user runs it: its device, its pace, its link, its command and its
// exit codes. The binary is found next to this test binary, where the build puts both.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_encoder.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/process.h"

// Starts the built uego-sim as a child process and judges it from outside, by its output, its
// device and its exit code. Start connects the child to two pipes, and the fixture's Run keeps the
// resulting SimProcess in sim. A test usually reads the device path from the first output line,
// acts on the device or sends a signal, and then waits in ExitCode. EndRun clears up before
// another Run and again in TearDown, which must happen before the open descriptors are compared.
// Waits have a deadline, so a stuck child fails the test.
extern char** environ;

namespace {

constexpr double kDeadlineSeconds = 5;  // far beyond any expected wait
// Negative, so it cannot be mistaken for an exit code or for 128 plus a signal number.
constexpr int kTimedOut = -1;

std::string SimBinary() {
    char self[4096];
    // The link names the running test binary itself, so the result does not depend on the working
    // directory. A test at /b/tests gives /b/uego-sim.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/')) + "/uego-sim";
}

struct SimProcess {
    pid_t pid = -1;
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

// Starts uego-sim with args, with UEGO_COM1 set to a wrong value that it must replace.
SimProcess Start(const std::vector<std::string>& args) {
    SimProcess p;
    int out[2], err[2];
    // Close-on-exec keeps these four descriptors out of the new program, apart from the two that
    // Spawn is given for its output.
    if (pipe2(out, O_CLOEXEC) != 0) return p;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return p;
    }
    std::vector<std::string> argv = {SimBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Put ahead of the inherited variables, so it comes before a UEGO_COM1 the tester may have
    // set.
    std::vector<std::string> env = {"UEGO_COM1=/dev/uego-wrong"};
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    p.pid = Spawn(argv, env, out[1], err[1]);
    // The parent must give up its write ends. While one is open, the pipes never report their end
    // and ReadRest would wait for the whole deadline.
    close(out[1]);
    close(err[1]);
    p.out = out[0];
    p.err = err[0];
    return p;
}

std::string ReadLine(int fd) { return ReadLineWithin(fd, kDeadlineSeconds); }
std::string ReadRest(int fd) { return ReadRestWithin(fd, kDeadlineSeconds); }

// Reads from fd into bytes while more() holds (asked after each read) and the deadline has not
// passed.
void ReadWhile(int fd, std::vector<uint8_t>& bytes, const std::function<bool()>& more) {
    const Clock::time_point start = Clock::now();
    while (more() && SecondsSince(start) < kDeadlineSeconds) {
        pollfd pf = {fd, POLLIN, 0};
        // A quiet line still leads back to more() every 50 ms, which a condition based on time
        // needs in order to end.
        if (poll(&pf, 1, 50) <= 0) continue;
        uint8_t buf[256];
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        bytes.insert(bytes.end(), buf, buf + r);
    }
}

// May return more than n bytes, since a read takes what is there, or fewer if the deadline passes
// or the device closes. Callers have to check the size.
std::vector<uint8_t> ReadAtLeast(int fd, size_t n) {
    std::vector<uint8_t> bytes;
    ReadWhile(fd, bytes, [&] { return bytes.size() < n; });
    return bytes;
}

class SimProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(SimBinary().c_str(), &st), 0) << SimBinary() << " is missing: build the uego-sim target";
        // Taken before the test opens anything, as the mark to return to in TearDown.
        descriptors_ = OpenDescriptors();
        dir_ = MakeTempDir();
        ASSERT_NE(dir_, "");
    }
    void TearDown() override {
        EndRun();
        RemoveTree(dir_);
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors the test left open";
    }
    void Run(const std::vector<std::string>& args) {
        sim = Start(args);
        ASSERT_GT(sim.pid, 0);
    }
    // The simulator killed if still running, and its pipes closed: ready for the next Run.
    void EndRun() {
        // Safe to call twice: the reset below puts -1 in all three fields, so a second call finds
        // nothing to kill or close.
        if (sim.pid > 0) KillAndReap(sim.pid);
        if (sim.out >= 0) close(sim.out);
        if (sim.err >= 0) close(sim.err);
        sim = SimProcess{};
    }
    // The exit code, once it has ended; kTimedOut if it did not end in time.
    int ExitCode() {
        int status = 0;
        // On a timeout the pid stays set, so that EndRun still kills the process.
        if (!Reap(sim.pid, kDeadlineSeconds, &status)) return kTimedOut;
        // The child is reaped and its number may be given to another process, so EndRun must not
        // send a signal to it.
        sim.pid = -1;
        // A death by signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
    SimProcess sim;

private:
    std::string descriptors_;
    std::string dir_;
};

TEST_F(SimProcessTest, FeedsSteadyFramesAtTheLineRate) {
    Run({"steady", "--afr", "12.5", "--volts", "14.1"});
    const std::string device = ReadLine(sim.out);
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    // Nothing is sent before the device is opened, so the bytes since then are at most the
    // line's rate allows, however late the test reads them (a backlog does not count twice).
    const Clock::time_point opened = Clock::now();
    const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    std::vector<uint8_t> bytes;
    Clock::time_point first;
    ReadWhile(fd, bytes, [&] {
        if (bytes.empty()) return true;
        if (first == Clock::time_point{}) first = Clock::now();
        return SecondsSince(first) < 1.2;
    });
    const double seconds = SecondsSince(first), since_open = SecondsSince(opened);
    close(fd);
    ASSERT_GE(seconds, 1.0) << bytes.size() << " bytes";
    EXPECT_GE(bytes.size() / seconds, 700.0);
    EXPECT_LE(bytes.size() / since_open, 1100.0);

    const uint8_t frame[] = {0x22, 0x7D, 0xE1, 0x7F};
    size_t start = 0;
    while (start < bytes.size() && bytes[start] != frame[0]) ++start;
    ASSERT_LT(start, 4u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], frame[(i + 4 - start) % 4]) << "byte " << i;
    }

    kill(sim.pid, SIGTERM);
    EXPECT_EQ(ExitCode(), 0);
}

// A display that took the device exclusively and went away leaves no mark, and the line it
// left does not pile up bytes for the next one.
TEST_F(SimProcessTest, ANewReaderFindsNoBacklogAndNoExclusiveMark) {
    Run({"steady"});
    const std::string device = ReadLine(sim.out);
    const int first = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(first, 0) << device;
    ASSERT_EQ(ioctl(first, TIOCEXCL), 0);
    // Proves that the first reader was really being fed before it goes away.
    ASSERT_GE(ReadAtLeast(first, 8).size(), 8u);
    close(first);

    std::this_thread::sleep_for(std::chrono::seconds(1));  // nobody reads: 960 byte times
    const int next = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(next, 0);
    int queued = -1, exclusive = -1;
    // Asked before anything is read, so it shows what had piled up. The limit of 480 is half of
    // what a second without a reader would have left.
    ASSERT_EQ(ioctl(next, FIONREAD, &queued), 0);
    ASSERT_EQ(ioctl(next, TIOCGEXCL, &exclusive), 0);
    EXPECT_LT(queued, 480);
    EXPECT_EQ(exclusive, 0);
    EXPECT_GE(ReadAtLeast(next, 8).size(), 8u);
    close(next);
    kill(sim.pid, SIGTERM);
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(SimProcessTest, LinkLastsAsLongAsTheRun) {
    struct Case {
        const char* ending;
        int signal;  // 0: the duration ends it
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"--duration", 0}};
    for (const Case& c : cases) {
        const std::string link = Path("com1");
        std::vector<std::string> args = {"drive", "--link", link};
        if (c.signal == 0) args.insert(args.end(), {"--duration", "0.3"});
        Run(args);
        const std::string device = ReadLine(sim.out);
        ASSERT_FALSE(device.empty()) << c.ending;
        // Zero-filled and read with one byte to spare, so target ends in a zero although readlink
        // adds none.
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << c.ending;
        EXPECT_EQ(device, target) << c.ending;
        if (c.signal != 0) kill(sim.pid, c.signal);
        EXPECT_EQ(ExitCode(), 0) << c.ending;
        struct stat st;
        // lstat, because the terminal is gone by now: stat would fail on a dangling link as well
        // and hide that it was left behind.
        EXPECT_NE(lstat(link.c_str(), &st), 0) << c.ending << ": the link is still there";
        // Does nothing after a good run. After a failed one it frees the name, so the next case is
        // not affected.
        unlink(link.c_str());
        EndRun();
    }
}

TEST_F(SimProcessTest, RefusesToPutTheLinkOverAFile) {
    const std::string file = Path("file");
    ASSERT_TRUE(WriteWholeFile(file, "keep me\n"));
    Run({"--link", file});
    EXPECT_EQ(ExitCode(), 2);
    // Nothing may be printed as a device path when the start fails, since a caller would take the
    // first line for one.
    EXPECT_EQ(ReadRest(sim.out), "");
    const std::string err = ReadRest(sim.err);
    EXPECT_EQ(err.rfind("uego-sim: ", 0), 0u) << err;
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_EQ(ReadWholeFile(file), "keep me\n");
}

TEST_F(SimProcessTest, EndsWithItsCommandAndItsExitCode) {
    struct Case {
        std::vector<std::string> command;
        int code;
        const char* message;  // on standard error, or nullptr for none
    };
    const Case cases[] = {
        {{"sh", "-c", "exit 7"}, 7, nullptr},
        // The command reads the line it was given.
        {{"sh", "-c", "test -c \"$UEGO_COM1\" && head -c 8 < \"$UEGO_COM1\" > /dev/null"}, 0, nullptr},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, nullptr},
        {{"uego-sim-no-such-command", "x"}, 127, "uego-sim: cannot run 'uego-sim-no-such-command'"},
    };
    for (const Case& c : cases) {
        // The command goes last, because what follows --exec belongs to it.
        std::vector<std::string> args = {"steady", "--exec"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        Run(args);
        // The simulator passes on the command's own code. A command killed by SIGKILL gives 137,
        // and one that cannot be started gives 127, as in a shell.
        EXPECT_EQ(ExitCode(), c.code) << c.command.back();
        const std::string err = ReadRest(sim.err);
        if (c.message == nullptr) {
            EXPECT_EQ(err, "") << c.command.back();
        } else {
            EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        }
        EndRun();
    }
}

TEST_F(SimProcessTest, TheCommandGetsTheDeviceInUegoCom1) {
    // The single quotes a shell user would need are absent: the argument reaches sh as it stands,
    // and sh expands the variable from the environment the simulator gave it.
    Run({"--exec", "sh", "-c", "echo \"$UEGO_COM1\""});
    const std::string device = ReadLine(sim.out);
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    // The first line came from the simulator and this one from the command. Equal lines show that
    // the wrong value set in Start was replaced.
    EXPECT_EQ(ReadLine(sim.out), device);
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(SimProcessTest, PassesSignalsOnToTheCommand) {
    // The trap is set before "ready" is printed, so a signal sent after that line cannot arrive
    // too early. The sleeps are short because sh runs a trap only once the current command has
    // ended.
    Run({"--exec", "sh", "-c", "trap 'exit 3' TERM; echo ready; while :; do sleep 0.05; done"});
    ReadLine(sim.out);
    ASSERT_EQ(ReadLine(sim.out), "ready");
    kill(sim.pid, SIGTERM);
    // Code 3 can come only from the trap, so the signal did reach the command and its answer came
    // back.
    EXPECT_EQ(ExitCode(), 3);
}

TEST_F(SimProcessTest, ASecondSignalKillsACommandThatWillNotEnd) {
    Run({"--exec", "sh", "-c", "trap 'echo asked' TERM; echo ready; while :; do sleep 0.05; done"});
    ReadLine(sim.out);
    ASSERT_EQ(ReadLine(sim.out), "ready");
    kill(sim.pid, SIGTERM);
    // Waiting for this line keeps the two signals apart. Sent back to back, they could merge into
    // one while the first was still pending.
    ASSERT_EQ(ReadLine(sim.out), "asked");
    kill(sim.pid, SIGTERM);
    EXPECT_EQ(ExitCode(), 128 + SIGKILL);
}

TEST_F(SimProcessTest, TheDurationEndsTheCommand) {
    Run({"--duration", "0.2", "--exec", "sleep", "10"});
    // sleep does not catch SIGTERM, so the result is 128 + 15 = 143. Had it slept its full 10
    // seconds, ExitCode would have given kTimedOut after 5.
    EXPECT_EQ(ExitCode(), 128 + SIGTERM);
}

// A capture comes out of the line with its recorded silences, to within a few milliseconds
// (the batches of the other scenarios would be up to 25 ms off).
TEST_F(SimProcessTest, ReplaysACaptureWithItsRecordedGaps) {
    struct Burst {
        int64_t time_us;
        std::vector<uint8_t> bytes;
    };
    const Burst bursts[] = {
        {0, {0x01}},                          // sent before the test can open the device: may be lost
        {1010000, {0x22, 0x93, 0xDC, 0x6E}},  // off the 25 ms grid of the batches
        {1273000, {0x22, 0x7D, 0xE1, 0x7F}},
        {1386000, {0x22, 0xFE, 0xBF}},
        {1387042, {0x20}},
    };
    CaptureEncoder e;
    StartCaptureEncoder(e, CaptureHeader{});
    for (const Burst& b : bursts) EncodeBytes(e, b.time_us, b.bytes.data(), b.bytes.size());
    EncodeCheckpoint(e, bursts[4].time_us);
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/drive.ucap";
    ASSERT_TRUE(WriteWholeFile(path, std::string(e.out.begin(), e.out.end())));

    // The simulator's clock starts after it was spawned, and it sends no record before its time
    // on that clock: so no burst can arrive sooner after the spawn than its recorded time. How
    // much later it arrives is the machine's (a loaded one or an emulator delays some bursts,
    // which shortens the gaps after them), so only these lower bounds are the program's.
    const Clock::time_point spawned = Clock::now();
    Run({"replay", "--file", path, "--duration", "2"});
    const std::string device = ReadLine(sim.out);
    const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << device;
    std::vector<uint8_t> bytes;
    std::vector<Clock::time_point> at;
    ReadWhile(fd, bytes, [&] {
        at.resize(bytes.size(), Clock::now());
        return bytes.size() < 13;
    });
    close(fd);
    RemoveTree(dir);
    // All of them within the run's 2 s: a replay that stretched the gaps would leave some out.
    ASSERT_GE(bytes.size(), 12u);
    const size_t from = bytes.size() - 12;  // the first byte, if it came
    const std::vector<uint8_t> want = {0x22, 0x93, 0xDC, 0x6E, 0x22, 0x7D, 0xE1, 0x7F, 0x22, 0xFE, 0xBF, 0x20};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.end()), want);
    const size_t first_of[] = {0, 4, 8, 11};  // of bursts 1 to 4 among the 12 bytes
    for (size_t b = 1; b < 5; ++b) {
        const auto after_spawn =
            std::chrono::duration_cast<std::chrono::microseconds>(at[from + first_of[b - 1]] - spawned);
        EXPECT_GE(after_spawn.count(), bursts[b].time_us) << "burst " << b << " came early";
    }
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadRest(sim.err), "");
}

TEST_F(SimProcessTest, BadArgumentsExit2WithOneLine) {
    struct Case {
        std::vector<std::string> args;
        bool hint;  // a mistake on the command line points at --help
    };
    const Case cases[] = {
        {{"--afr", "x"}, true},
        {{"cruise"}, true},
        {{"--exec"}, true},
        {{"replay", "--file", "/nonexistent/uego-sim.bin"}, false},
    };
    for (const Case& c : cases) {
        Run(c.args);
        EXPECT_EQ(ExitCode(), 2) << c.args[0];
        const std::string err = ReadRest(sim.err);
        EXPECT_EQ(err.rfind("uego-sim: ", 0), 0u) << err;
        // The first line break must also be the last character, which means exactly one line. An
        // empty text would pass, as both sides wrap to the same value, so the prefix check above
        // is needed too.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        // A missing file is not a mistake in usage, so its message must not send the user to the
        // help text.
        EXPECT_EQ(err.find("--help") != std::string::npos, c.hint) << err;
        EXPECT_EQ(ReadRest(sim.out), "") << c.args[0];
        EndRun();
    }
}

TEST_F(SimProcessTest, HelpGoesToStandardOutput) {
    Run({"--help"});
    // The exit is awaited before the output is read, so the help text has to fit into the pipe's
    // buffer.
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadRest(sim.out).rfind("Usage: uego-sim", 0), 0u);
    EXPECT_EQ(ReadRest(sim.err), "");
}

}  // namespace
