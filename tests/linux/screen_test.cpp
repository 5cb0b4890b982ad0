// Opening the screen where there is none: it does not open, and the sensor line, opened after
// the window at start-up, is never touched (its settings and modem lines stay as they were).
#include <termios.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "linux/modem_lines.h"
#include "platform/platform.h"
#include "support/files.h"
#include "support/pty.h"

namespace {

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(ScreenTest, WithoutADisplayTheScreenDoesNotOpenAndTheLineIsLeftAsItWas) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TestPty pty = OpenTestPty();
    ASSERT_GE(pty.slave, 0);
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    setenv("UEGO_COM1", pty.path.c_str(), 1);
    RecordingModemLines rec;

    // The program's start: the platform, the line, the screen.
    PlatformStart();
    SerialOpen();
    static ScreenRaster raster;
    EXPECT_NE(ScreenOpen(&raster), 0);

    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after)) << "the line was programmed";
    EXPECT_TRUE(ModemLines().calls.empty()) << "DTR or RTS was set: " << ModemLines().calls.front();
    const std::string open = OpenDescriptors();
    const size_t first = open.find(pty.path);
    EXPECT_EQ(open.find(pty.path, first + 1), std::string::npos)
        << "the device was opened beside the test's own end: " << open;
    ScreenClose();  // harmless after a failed open
    CloseTestPty(pty);
}

}  // namespace
