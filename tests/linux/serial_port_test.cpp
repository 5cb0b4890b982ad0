// The sensor line on real devices: pseudo-terminals stand in for the serial port.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "linux/modem_lines.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "support/files.h"
#include "support/pty.h"

namespace {

// The slave end is kept open, as the simulator does, so closing ours never hangs the line up.
using Pty = TestPty;

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// Waits for one byte, giving up after `ticks` ticks.
bool Await(uint32_t ticks) { return SerialAwaitByte(TickCount() + ticks); }

// Each test leaves the process as it found it: its files gone, and no descriptor open that it
// or the line opened.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine without its window: the line needs no display.
        LinuxSignalsInstall();
        LinuxPrinterStart();
        OpenAt("/nonexistent/ttyS0");  // the line of an earlier test let go
        descriptors_ = OpenDescriptors();
        dir_ = MakeTempDir();
        ASSERT_NE(dir_, "");
    }
    void TearDown() override {
        for (Pty& p : ptys_) Unplug(p);
        OpenAt("/nonexistent/ttyS0");
        RemoveTree(dir_);
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors the test left open";
    }
    void OpenAt(const std::string& path) {
        setenv("UEGO_COM1", path.c_str(), 1);
        SerialOpen();
    }
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // A pseudo-terminal standing in for a serial adapter; closed at the end of the test.
    Pty& Plug() { return ptys_.emplace_back(OpenTestPty()); }
    // The adapter pulled out.
    static void Unplug(Pty& p) { CloseTestPty(p); }

private:
    std::deque<Pty> ptys_;  // references to its elements stay valid as it grows
    std::string descriptors_;
    std::string dir_;
};

TEST_F(SerialPortTest, ProgramsTheLineRaw9600EightNoneOneWithoutFlowControl) {
    Pty& p = Plug();
    ASSERT_GE(p.master, 0);
    OpenAt(p.path);
    termios t;  // the master reads back the settings of its slave
    ASSERT_EQ(tcgetattr(p.master, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST_F(SerialPortTest, EveryByteValueArrivesUnalteredAndAtOnce) {
    Pty& p = Plug();
    ASSERT_GE(p.master, 0);
    OpenAt(p.path);
    // Every value, several times over, in one write: more than one read of the line takes.
    std::vector<uint8_t> all(1000);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7);
    WriteAll(p.master, all);
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(Await(20)) << "byte " << i;
        ASSERT_EQ(SerialTakeByte(), all[i]) << "byte " << i;
    }
    // A byte that is already waiting is taken even when the deadline lies in the past.
    WriteAll(p.master, {0x22});
    ASSERT_TRUE(Await(20));
    SerialDiscardInput();
    WriteAll(p.master, {0x93});
    const uint32_t passed = TickCount();
    WaitPastTick(TickCount() + 1);
    EXPECT_TRUE(SerialAwaitByte(passed));
    EXPECT_EQ(SerialTakeByte(), 0x93);
}

TEST_F(SerialPortTest, SilenceTimesOutAfterTheDeadlineTick) {
    Pty& p = Plug();
    ASSERT_GE(p.master, 0);
    OpenAt(p.path);
    const uint32_t deadline = TickCount() + 3;
    EXPECT_FALSE(SerialAwaitByte(deadline));
    EXPECT_TRUE(TickAfter(TickCount(), deadline));
}

// An adapter that passes on each byte alone: the line is then left to gather a frame's worth
// before it is read; every byte still arrives, in order, and a silence still times out.
TEST_F(SerialPortTest, ALineThatTricklesGivesEveryByteAndItsSilenceTimesOut) {
    Pty& p = Plug();
    ASSERT_GE(p.master, 0);
    OpenAt(p.path);
    for (int i = 0; i < 12; ++i) {
        WriteAll(p.master, {static_cast<uint8_t>(0x30 + i)});
        ASSERT_TRUE(Await(20)) << "byte " << i;
        ASSERT_EQ(SerialTakeByte(), 0x30 + i);
        usleep(1500);
    }
    const uint32_t deadline = TickCount() + 2;
    EXPECT_FALSE(SerialAwaitByte(deadline));
    EXPECT_TRUE(TickAfter(TickCount(), deadline));
    EXPECT_FALSE(TickAfter(TickCount(), deadline + 2)) << "the silence ended the wait at its deadline";
    WriteAll(p.master, {0x55});
    ASSERT_TRUE(Await(20)) << "bytes after the silence";
    EXPECT_EQ(SerialTakeByte(), 0x55);
}

TEST_F(SerialPortTest, DiscardDropsEverythingQueued) {
    Pty& p = Plug();
    ASSERT_GE(p.master, 0);
    OpenAt(p.path);
    WriteAll(p.master, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(Await(20));
    SerialDiscardInput();
    EXPECT_FALSE(Await(2));
    WriteAll(p.master, {9});
    ASSERT_TRUE(Await(20));
    EXPECT_EQ(SerialTakeByte(), 9) << "only what came after the discard";
}

TEST_F(SerialPortTest, AVanishedDeviceIsPickedUpAgainUnderTheSamePathWithinASecond) {
    const std::string link = Path("com1");
    Pty& first = Plug();
    ASSERT_GE(first.master, 0);
    ASSERT_EQ(symlink(first.path.c_str(), link.c_str()), 0);
    RecordingModemLines rec;
    OpenAt(link);
    WriteAll(first.master, {0x22});
    ASSERT_TRUE(Await(20));
    EXPECT_EQ(SerialTakeByte(), 0x22);

    // Unplugged: the adapter and its name disappear, long enough for tries to find nothing.
    Unplug(first);
    unlink(link.c_str());
    EXPECT_FALSE(Await(10));

    Pty& second = Plug();
    ASSERT_GE(second.master, 0);
    ASSERT_EQ(symlink(second.path.c_str(), link.c_str()), 0);
    const auto returned = std::chrono::steady_clock::now();
    // Plugged back: bytes flow again once the platform has opened the new device; keep the
    // line busy until then, as a controller would.
    bool back = false;
    while (!back && std::chrono::steady_clock::now() - returned < std::chrono::seconds(5)) {
        WriteAll(second.master, {0x55});
        back = Await(1);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - returned);
    ASSERT_TRUE(back);
    EXPECT_LT(waited.count(), 1000) << "live again within a second of the device's return";
    EXPECT_EQ(SerialTakeByte(), 0x55);
    termios t;
    ASSERT_EQ(tcgetattr(second.master, &t), 0);
    EXPECT_EQ(t.c_lflag & ICANON, 0u) << "programmed again as at the start";
    EXPECT_EQ(ModemLines().calls, (std::vector<std::string>{"DTR on", "RTS off", "DTR on", "RTS off"}));
}

// The normal exit puts back the settings the line had before the program took it, and lets
// the device go, so that the next program can take it at once.
TEST_F(SerialPortTest, TheNormalExitGivesTheLineBackAsItWasFound) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag |= HUPCL;
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    RecordingModemLines rec;
    OpenAt(name);
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    ASSERT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    SerialClose();
    EXPECT_EQ(ModemLines().calls, (std::vector<std::string>{"DTR on", "RTS off", "DTR off"})) << "DTR dropped";

    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(t.c_iflag, before.c_iflag);
    EXPECT_EQ(t.c_oflag, before.c_oflag);
    EXPECT_EQ(t.c_cflag, before.c_cflag);
    EXPECT_EQ(t.c_lflag, before.c_lflag);
    const int next = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(next, 0);
    EXPECT_EQ(flock(next, LOCK_EX | LOCK_NB), 0) << "the lock is given up";
    close(next);
    // Closed for good: bytes are no longer taken, and the device is not opened again.
    WriteAll(master, {0x22});
    EXPECT_FALSE(Await(6));
    close(master);
    close(slave);
}

TEST_F(SerialPortTest, PathsThatAreNoSerialDeviceStayOffline) {
    const std::string file = Path("not-a-tty");
    ASSERT_TRUE(WriteWholeFile(file, "\x22\x93\xC8\x82"));
    const std::string dir = Path("a-dir");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    for (const std::string& path : {std::string("/nonexistent/ttyS0"), file, dir, std::string("/dev/null")}) {
        OpenAt(path);
        EXPECT_FALSE(Await(2)) << path << " gave a byte";
    }
}

}  // namespace
