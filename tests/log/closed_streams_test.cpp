// The recorder and the simulator started with standard streams closed (a shell's 2>&-, a
// launcher that closes them): the files and lines they open must not take those numbers, or
// their messages land in the capture and on the controller's line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/record_fixture.h"

namespace {

constexpr double kEnd = 5;

// Each combination a launcher may leave, as a shell's closing redirections.
const struct {
    const char* closed;
    const char* redirections;
} kClosings[] = {
    {"stdin", "0<&-"},
    {"stdout", "1>&-"},
    {"stderr", "2>&-"},
    {"stdout and stderr", "1>&- 2>&-"},
    {"stdin and stdout", "0<&- 1>&-"},
    {"all three", "0<&- 1>&- 2>&-"},
};

// argv run by a shell that closes those streams first and then becomes the program.
std::vector<std::string> Closing(const char* redirections, const std::vector<std::string>& argv) {
    std::vector<std::string> all = {"sh", "-c", std::string("exec \"$@\" ") + redirections, "sh"};
    const std::vector<std::string> runnable = Runnable(argv);
    all.insert(all.end(), runnable.begin(), runnable.end());
    return all;
}

// Whether pid has path open (the device it was told to take).
bool Holds(pid_t pid, const std::string& path) {
    char want[4096];
    if (realpath(path.c_str(), want) == nullptr) return false;
    for (int fd = 0; fd < 64; ++fd) {
        char got[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), got, sizeof got - 1);
        if (n > 0 && std::string(got, static_cast<size_t>(n)) == want) return true;
    }
    return false;
}

std::string Drain(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

using ClosedStreamsTest = RecordTest;

TEST_F(ClosedStreamsTest, TheRecorderKeepsItsMessagesOutOfTheCaptureAndOffTheLine) {
    for (const auto& c : kClosings) {
        SCOPED_TRACE(c.closed);
        TestPty line = OpenTestPty();
        ASSERT_GE(line.slave, 0);
        const std::string file = Path(std::string("closed-") + std::to_string(&c - kClosings) + ".ucap");
        Background rec = StartBackground(Closing(c.redirections, Record({"--device", line.device, "-o", file})));
        ASSERT_GT(rec.pid, 0);
        ASSERT_TRUE(WaitUntil([&] { return Holds(rec.pid, line.device); }, kEnd)) << "the recorder took no line";
        // The recorder drops what waited on the line once it has programmed it: bytes sent
        // before that would be lost, so the frames go once the line is raw at 9600 (a slow
        // start, under emulation, takes longer than any fixed wait), and a little later.
        ASSERT_TRUE(WaitUntil(
            [&] {
                termios t{};
                return tcgetattr(line.slave, &t) == 0 && (t.c_lflag & ICANON) == 0 && cfgetispeed(&t) == B9600;
            },
            kEnd))
            << "the recorder did not program the line";
        usleep(100000);
        const std::vector<uint8_t> sent = RepeatedFrames(FrameBytes(0x93, 0xC8), 20);
        WriteAll(line.master, sent);
        EXPECT_TRUE(WaitTaken(line, kEnd)) << "the recorder left bytes on the line";
        kill(rec.pid, SIGTERM);
        EXPECT_EQ(Finish(rec, kEnd), 0);
        const ReadCapture back = ReadBack(file);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.warning, "") << "the capture holds something beside its records";
        EXPECT_EQ(back.bytes, sent);
        EXPECT_EQ(Visible(Drain(line.master)), "") << "written to the controller's line";
        CloseTestPty(line);
    }
}

TEST_F(ClosedStreamsTest, TheSimulatorSendsOnlyFramesOnItsLine) {
    for (const auto& c : kClosings) {
        SCOPED_TRACE(c.closed);
        const std::string link = Path(std::string("com-") + std::to_string(&c - kClosings));
        Background sim = StartBackground(Closing(c.redirections, {BuiltProgram("uego-sim"), "steady", "--link", link}));
        ASSERT_GT(sim.pid, 0);
        struct stat st;
        ASSERT_TRUE(WaitUntil([&] { return lstat(link.c_str(), &st) == 0; }, kEnd)) << "no link made";
        usleep(100000);  // its device's name said, wherever that goes
        const int fd = open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t;
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        usleep(300000);
        const std::string got = Drain(fd);
        close(fd);
        kill(sim.pid, SIGTERM);
        EXPECT_EQ(Finish(sim, kEnd), 0);
        ASSERT_GE(got.size(), 40u) << "frames arrive";
        EXPECT_EQ(got.find("/dev/"), std::string::npos)
            << "its own message on the line: " << Visible(got.substr(0, 40));
    }
}

}  // namespace
