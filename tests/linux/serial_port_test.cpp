// The sensor line on real devices: pseudo-terminals stand in for the serial port.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_path.h"
#include "platform/platform.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave_path;
};

Pty MakePty() {
    Pty p;
    int slave = -1;
    char name[256];
    if (openpty(&p.master, &slave, name, nullptr, nullptr) != 0) return p;
    p.slave_path = name;
    // Like the simulator, keep a slave open so closing ours never hangs the line up.
    return p;
}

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

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformStart(); }
    void OpenAt(const std::string& path) {
        setenv("UEGO_COM1", path.c_str(), 1);
        SerialOpen();
    }
};

TEST_F(SerialPortTest, ProgramsTheLineRaw9600EightNoneOneWithoutFlowControl) {
    Pty p = MakePty();
    ASSERT_GE(p.master, 0);
    OpenAt(p.slave_path);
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
    close(p.master);
}

TEST_F(SerialPortTest, EveryByteValueArrivesUnalteredAndAtOnce) {
    Pty p = MakePty();
    ASSERT_GE(p.master, 0);
    OpenAt(p.slave_path);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    WriteAll(p.master, all);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(Await(20)) << "byte " << i;
        ASSERT_EQ(SerialTakeByte(), i);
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
    close(p.master);
}

TEST_F(SerialPortTest, SilenceTimesOutAfterTheDeadlineTick) {
    Pty p = MakePty();
    ASSERT_GE(p.master, 0);
    OpenAt(p.slave_path);
    const uint32_t deadline = TickCount() + 3;
    EXPECT_FALSE(SerialAwaitByte(deadline));
    EXPECT_TRUE(TickAfter(TickCount(), deadline));
    close(p.master);
}

TEST_F(SerialPortTest, DiscardDropsEverythingQueued) {
    Pty p = MakePty();
    ASSERT_GE(p.master, 0);
    OpenAt(p.slave_path);
    WriteAll(p.master, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(Await(20));
    SerialDiscardInput();
    EXPECT_FALSE(Await(2));
    WriteAll(p.master, {9});
    ASSERT_TRUE(Await(20));
    EXPECT_EQ(SerialTakeByte(), 9) << "only what came after the discard";
    close(p.master);
}

TEST_F(SerialPortTest, AVanishedDeviceIsPickedUpAgainUnderTheSamePath) {
    const std::string link = TempPath("com1");
    Pty first = MakePty();
    ASSERT_GE(first.master, 0);
    unlink(link.c_str());
    ASSERT_EQ(symlink(first.slave_path.c_str(), link.c_str()), 0);
    OpenAt(link);
    WriteAll(first.master, {0x22});
    ASSERT_TRUE(Await(20));
    EXPECT_EQ(SerialTakeByte(), 0x22);

    // Unplugged: the adapter and its name disappear.
    close(first.master);
    unlink(link.c_str());
    EXPECT_FALSE(Await(3));

    Pty second = MakePty();
    ASSERT_GE(second.master, 0);
    ASSERT_EQ(symlink(second.slave_path.c_str(), link.c_str()), 0);
    // Plugged back: bytes flow again once the platform has opened the new device; keep the
    // line busy until then, as a controller would.
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        WriteAll(second.master, {0x55});
        back = Await(1);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(SerialTakeByte(), 0x55);
    termios t;
    ASSERT_EQ(tcgetattr(second.master, &t), 0);
    EXPECT_EQ(t.c_lflag & ICANON, 0u) << "programmed again as at the start";
    close(second.master);
    unlink(link.c_str());
}

TEST_F(SerialPortTest, PathsThatAreNoSerialDeviceStayOffline) {
    const std::string file = TempPath("not-a-tty");
    {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "\x22\x93\xC8\x82", 4), 4);
        close(fd);
    }
    const std::string dir = TempPath("a-dir");
    mkdir(dir.c_str(), 0755);
    for (const std::string& path : {std::string("/nonexistent/ttyS0"), file, dir, std::string("/dev/null")}) {
        OpenAt(path);
        EXPECT_FALSE(Await(2)) << path << " gave a byte";
    }
    unlink(file.c_str());
    rmdir(dir.c_str());
}

}  // namespace
