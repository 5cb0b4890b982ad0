// The serial device module on its own: which step of the open failed and why, the settings it
// finds and gives back, reading in chunks and noticing a device that hangs up.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linux/modem_lines.h"
#include "serial/serial_device.h"
#include "support/files.h"
#include "support/pty.h"

namespace {

TEST(SerialDeviceTest, AFailedOpenNamesItsStepAndErrno) {
    const std::string tmp = MakeTempDir();
    ASSERT_FALSE(tmp.empty());
    const std::string file = tmp + "/plain-file";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string dir = tmp + "/dir";
    mkdir(dir.c_str(), 0755);

    const struct {
        std::string path;
        SerialStep step;
        int error;
    } cases[] = {
        {"/nonexistent/ttyS0", SerialStep::kOpen, ENOENT},
        {dir, SerialStep::kOpen, EISDIR},
        {file, SerialStep::kNotTerminal, ENOTTY},
        {"/dev/null", SerialStep::kNotTerminal, ENOTTY},
    };
    for (const auto& c : cases) {
        SerialDevice dev;
        const SerialOpenResult r = SerialDeviceOpen(c.path.c_str(), true, dev);
        EXPECT_EQ(r.failed, c.step) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(dev.fd, -1) << c.path;
    }
    RemoveTree(tmp);
}

TEST(SerialDeviceTest, ADeviceInUseIsRefusedUntilItsHolderLetsGo) {
    TestPty p = OpenTestPty();
    ASSERT_GE(p.master, 0);
    SerialDevice holder;
    ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), true, holder).failed, SerialStep::kNone);

    SerialDevice second;
    const SerialOpenResult r = SerialDeviceOpen(p.path.c_str(), true, second);
    // The exclusive mark stops the open itself; a privileged process gets past that mark and
    // is stopped by the lock.
    if (r.failed == SerialStep::kOpen) {
        EXPECT_EQ(r.error, EBUSY);
    } else {
        EXPECT_EQ(r.failed, SerialStep::kLock);
        EXPECT_EQ(r.error, EWOULDBLOCK);
    }
    EXPECT_EQ(second.fd, -1);

    SerialDeviceClose(holder, true);
    EXPECT_EQ(holder.fd, -1);
    EXPECT_EQ(SerialDeviceOpen(p.path.c_str(), true, second).failed, SerialStep::kNone);
    SerialDeviceClose(second, true);
    CloseTestPty(p);
}

int ExclusiveMark(int fd) {
    int mark = -1;
    return ioctl(fd, TIOCGEXCL, &mark) == 0 ? mark : -1;
}

// Both holds, each on its own: the mark stops other opens (except privileged ones), the lock
// stops other programs that take the lock, privileged or not.
TEST(SerialDeviceTest, TheDeviceIsHeldByMarkAndLockUntilItIsClosed) {
    TestPty p = OpenTestPty();
    ASSERT_GE(p.master, 0);
    SerialDevice dev;
    ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), true, dev).failed, SerialStep::kNone);
    EXPECT_EQ(ExclusiveMark(dev.fd), 1) << "TIOCEXCL";
    // The slave descriptor of openpty() was opened before the mark: another program's open of
    // the same path.
    EXPECT_NE(flock(p.slave, LOCK_EX | LOCK_NB), 0) << "the advisory lock";
    EXPECT_EQ(errno, EWOULDBLOCK);

    SerialDeviceClose(dev, true);
    EXPECT_EQ(ExclusiveMark(p.slave), 0) << "the mark is taken off";
    EXPECT_EQ(flock(p.slave, LOCK_EX | LOCK_NB), 0) << "the lock is given up";
    CloseTestPty(p);
}

// Whatever another program left set is cleared, flow control above all: a line that waits for
// CTS or XON from a controller that sends neither would never deliver a byte.
TEST(SerialDeviceTest, ProgramsTheLineWhateverItWasLeftAt) {
    const struct {
        const char* what;
        tcflag_t iflag, cflag;
    } cases[] = {
        {"hardware flow control", 0, CRTSCTS},
        {"software flow control", IXON | IXOFF | IXANY, 0},
        {"hang-up on close", 0, HUPCL},
        {"two stop bits, parity checks", INPCK | ISTRIP, CSTOPB},  // a pty takes no PARENB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPty p = OpenTestPty();
        ASSERT_GE(p.master, 0);
        termios t;
        ASSERT_EQ(tcgetattr(p.slave, &t), 0);
        t.c_iflag |= c.iflag;
        t.c_cflag |= c.cflag;
        ASSERT_EQ(tcsetattr(p.slave, TCSANOW, &t), 0);
        ASSERT_EQ(tcgetattr(p.master, &t), 0);
        ASSERT_EQ(t.c_iflag & c.iflag, c.iflag) << "the pseudo-terminal keeps what was set";
        ASSERT_EQ(t.c_cflag & c.cflag, c.cflag) << "the pseudo-terminal keeps what was set";

        SerialDevice dev;
        ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), true, dev).failed, SerialStep::kNone);
        ASSERT_EQ(tcgetattr(p.master, &t), 0);  // the master reads back the slave's settings
        EXPECT_EQ(t.c_iflag & c.iflag, 0u);
        EXPECT_EQ(t.c_cflag & c.cflag, 0u);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        SerialDeviceClose(dev, true);
        CloseTestPty(p);
    }
}

TEST(SerialDeviceTest, OpensWithDtrAsAskedAndRtsOff) {
    const struct {
        bool dtr;
        std::vector<std::string> calls;
    } cases[] = {
        {true, {"DTR on", "RTS off"}},
        {false, {"DTR off", "RTS off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dtr ? "DTR on" : "DTR off");
        TestPty p = OpenTestPty();
        ASSERT_GE(p.master, 0);
        RecordingModemLines rec;
        SerialDevice dev;
        ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), c.dtr, dev).failed, SerialStep::kNone);
        EXPECT_EQ(ModemLines().calls, c.calls);
        EXPECT_TRUE(SerialDeviceSetDtr(dev, !c.dtr));
        EXPECT_EQ(ModemLines().calls.back(), c.dtr ? "DTR off" : "DTR on");
        SerialDeviceClose(dev, true);
        CloseTestPty(p);
    }
}

// ENOTTY and EINVAL say there are no modem lines (a pseudo-terminal, some adapters); any other
// error is a device that cannot be driven, and the open gives back what it had changed.
TEST(SerialDeviceTest, MissingModemLinesAreNoFailureRefusedOnesAre) {
    const struct {
        int error;
        SerialStep step;
    } cases[] = {
        {ENOTTY, SerialStep::kNone},
        {EINVAL, SerialStep::kNone},
        {EIO, SerialStep::kModemLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TestPty p = OpenTestPty();
        ASSERT_GE(p.master, 0);
        termios before;
        ASSERT_EQ(tcgetattr(p.master, &before), 0);
        RecordingModemLines rec;
        ModemLines().answer = c.error;
        SerialDevice dev;
        const SerialOpenResult r = SerialDeviceOpen(p.path.c_str(), true, dev);
        EXPECT_EQ(r.failed, c.step);
        EXPECT_EQ(SerialDeviceSetDtr(dev, false), c.step == SerialStep::kNone);
        if (c.step == SerialStep::kNone) {
            SerialDeviceClose(dev, true);
        } else {
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(dev.fd, -1);
            termios t;
            ASSERT_EQ(tcgetattr(p.master, &t), 0);
            EXPECT_EQ(t.c_lflag, before.c_lflag) << "the settings found are back";
            EXPECT_EQ(ExclusiveMark(p.slave), 0);
            EXPECT_EQ(flock(p.slave, LOCK_EX | LOCK_NB), 0);
        }
        CloseTestPty(p);
    }
}

// A line left cooked, at another speed and with HUPCL, as a terminal program would leave it.
termios CookedSettings(int fd) {
    termios t;
    tcgetattr(fd, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL | IXON;
    t.c_cflag |= HUPCL;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
    tcgetattr(fd, &t);
    return t;
}

void ExpectSameSettings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

TEST(SerialDeviceTest, TheSettingsFoundComeBackOnlyWhenAskedFor) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "no restore");
        TestPty p = OpenTestPty();
        ASSERT_GE(p.master, 0);
        const termios before = CookedSettings(p.slave);
        SerialDevice dev;
        ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), true, dev).failed, SerialStep::kNone);
        ExpectSameSettings(dev.original, before);
        termios t;
        ASSERT_EQ(tcgetattr(p.master, &t), 0);
        EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_lflag & ICANON, 0u);

        SerialDeviceClose(dev, restore);
        ASSERT_EQ(tcgetattr(p.master, &t), 0);
        if (restore) {
            ExpectSameSettings(t, before);
        } else {
            EXPECT_EQ(t.c_lflag & ICANON, 0u) << "left as programmed";
        }
        CloseTestPty(p);
    }
}

// A device whose driver takes the settings only in part, or whose read-back fails: the second
// read of the settings (the read-back after programming), and the programming itself (a
// tcsetattr that changed some settings before it failed), are answered as the case says.
struct ReadBack {
    bool fail = false;       // tcgetattr fails with EIO
    tcflag_t kept = 0;       // c_cflag bits the device kept against the request
    bool set_fails = false;  // the programming's tcsetattr takes the settings, then fails
    int reads = 0;
    int sets = 0;
};
ReadBack read_back;

int SetAsTheCaseSays(int fd, int when, const termios* t) {
    if (tcsetattr(fd, when, t) != 0) return -1;
    if (++read_back.sets != 1 || !read_back.set_fails) return 0;
    errno = EIO;
    return -1;
}

int ReadBackAsTheCaseSays(int fd, termios* t) {
    if (tcgetattr(fd, t) != 0) return -1;
    if (++read_back.reads != 2) return 0;
    if (read_back.fail) {
        errno = EIO;
        return -1;
    }
    t->c_cflag |= read_back.kept;
    return 0;
}

TEST(SerialDeviceTest, SettingsTakenInPartOrNotReadBackAreGivenBack) {
    const struct {
        const char* what;
        bool fail;
        tcflag_t kept;
        bool set_fails;
        SerialStep step;
    } cases[] = {
        {"hardware flow control kept", false, CRTSCTS, false, SerialStep::kReadBack},
        {"the read-back fails", true, 0, false, SerialStep::kSettings},
        {"the setting fails after taking some", false, 0, true, SerialStep::kSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPty p = OpenTestPty();
        ASSERT_GE(p.master, 0);
        const termios before = CookedSettings(p.slave);
        read_back = {c.fail, c.kept, c.set_fails, 0, 0};
        const SerialGetSettingsFn saved = SerialGetSettingsCall;
        const SerialSetSettingsFn saved_set = SerialSetSettingsCall;
        SerialGetSettingsCall = ReadBackAsTheCaseSays;
        SerialSetSettingsCall = SetAsTheCaseSays;
        SerialDevice dev;
        const SerialOpenResult r = SerialDeviceOpen(p.path.c_str(), true, dev);
        SerialGetSettingsCall = saved;
        SerialSetSettingsCall = saved_set;
        EXPECT_EQ(r.failed, c.step);
        EXPECT_EQ(dev.fd, -1);
        termios t;
        ASSERT_EQ(tcgetattr(p.master, &t), 0);
        ExpectSameSettings(t, before);
        EXPECT_EQ(ExclusiveMark(p.slave), 0);
        CloseTestPty(p);
    }
}

TEST(SerialDeviceTest, ReadsWhatHasArrivedInOneGoAndNoticesAHangUp) {
    TestPty p = OpenTestPty();
    ASSERT_GE(p.master, 0);
    SerialDevice dev;
    ASSERT_EQ(SerialDeviceOpen(p.path.c_str(), true, dev).failed, SerialStep::kNone);
    uint8_t buf[16];
    EXPECT_EQ(SerialDeviceRead(dev, buf, sizeof buf), 0) << "nothing there, and no waiting";

    const uint8_t frame[] = {0x22, 0x93, 0xC8, 0x82, 0x11, 0x13, 0x0D, 0x0A};
    ASSERT_EQ(write(p.master, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
    tcdrain(p.master);
    size_t got = 0;
    for (int i = 0; i < 1000 && got < sizeof frame; ++i) {
        const ssize_t n = SerialDeviceRead(dev, buf + got, sizeof buf - got);
        ASSERT_GE(n, 0);
        got += static_cast<size_t>(n);
        if (n == 0) usleep(1000);
    }
    ASSERT_EQ(got, sizeof frame);
    EXPECT_EQ(std::string(buf, buf + got), std::string(frame, frame + sizeof frame)) << "raw bytes, unaltered";

    // The other end goes away, as a pulled adapter does.
    close(p.master);
    p.master = -1;
    EXPECT_EQ(SerialDeviceRead(dev, buf, sizeof buf), -1);
    SerialDeviceClose(dev, false);
    CloseTestPty(p);
}

}  // namespace
