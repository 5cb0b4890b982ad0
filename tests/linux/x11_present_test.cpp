// The window on X11: what a pass changed reaches the display server as soon as the program
// hands it over, with no later call into the connection (nothing else of the program can be
// counted on to send it soon: the event pump may be a second away), and handing it over hides
// no event from the waits.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/pc_machine.h"
#include "platform/platform.h"
#include "support/clock.h"
#include "support/process.h"
#include "support/temp_dir_test.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void Nap() { usleep(10000); }

// On a server without a window manager the program's window is the only one shown.
Window ShownWindow(Display* d) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The pixel as the server has it, in 8-bit red, green and blue.
unsigned long RgbAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0UL;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

unsigned long Rgb(int colour) {
    const PcRgb& c = kPcPalette[colour];
    return (static_cast<unsigned long>(c.r) << 16) | (static_cast<unsigned long>(c.g) << 8) | c.b;
}

// Polls the server through a connection of the test's own until the pixel is rgb.
bool ServerShows(Display* d, Window w, int x, int y, unsigned long rgb, double seconds) {
    for (const Clock::time_point start = Clock::now(); SecondsSince(start) < seconds; Nap())
        if (RgbAt(d, w, x, y) == rgb) return true;
    return false;
}

class X11PresentTest : public TempDirTest {
protected:
    void TearDown() override {
        if (viewer_ != nullptr) XCloseDisplay(viewer_);
        if (opened_) ScreenClose();
        if (server_ > 0) {
            kill(server_, SIGTERM);
            int status = 0;
            if (!Reap(server_, 5, &status)) KillAndReap(server_);
        }
        TempDirTest::TearDown();
    }

    // The screen open on a server of its own, its first picture shown; then whatever pumping
    // is due is done, so that what a test hands over next goes alone.
    void OpenShown() {
        std::string display;
        server_ = StartDisplayServer("1024x768", Path("xvfb.err"), &display);
        ASSERT_GT(server_, 0);
        setenv("DISPLAY", display.c_str(), 1);
        for (const char* name : {"WAYLAND_DISPLAY", "UEGO_SCALE", "UEGO_FULLSCREEN"}) unsetenv(name);

        raster_ = {};
        raster_.background = 1;  // colour 0 looks blue
        raster_.changed[0] = {0, 0, kScreenWidth - 1, kScreenHeight - 1};
        raster_.changed_count = 1;
        ASSERT_EQ(ScreenOpen(&raster_), 0);
        opened_ = true;
        LinuxServeWindow();

        viewer_ = XOpenDisplay(display.c_str());
        ASSERT_NE(viewer_, nullptr);
        for (const Clock::time_point start = Clock::now(); window_ == 0 && SecondsSince(start) < 5; Nap())
            window_ = ShownWindow(viewer_);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(ServerShows(viewer_, window_, 101, 101, Rgb(1), 5)) << "the first picture never arrived";
        LinuxServeWindow();
    }

    // A 4 x 4 square of colour 15 at (100, 100) in the raster, marked as changed.
    void ChangeSquare() {
        for (int y = 100; y <= 103; ++y)
            for (int x = 100; x <= 103; ++x) raster_.pixel[y][x] = 15;
        raster_.changed[0] = {100, 100, 103, 103};
        raster_.changed_count = 1;
    }

    static ScreenRaster raster_;
    pid_t server_ = -1;
    bool opened_ = false;
    Display* viewer_ = nullptr;
    Window window_ = 0;
};

ScreenRaster X11PresentTest::raster_;

TEST_F(X11PresentTest, APassChangeReachesTheServerWithoutAnyLaterCall) {
    ASSERT_NO_FATAL_FAILURE(OpenShown());
    ChangeSquare();
    LinuxServeWindow();
    EXPECT_EQ(raster_.changed_count, 0);
    EXPECT_TRUE(ServerShows(viewer_, window_, 101, 101, Rgb(15), 3)) << "the change stayed in the program";
}

// Writing to the connection may read what the server sent meanwhile into a queue that neither
// the waits (the descriptor is no longer readable) nor Xlib's event count can see: an event
// caught so would wait for the next pump, up to a second.
TEST_F(X11PresentTest, AnEventThatCameBeforeAPresentStaysInSight) {
    ASSERT_NO_FATAL_FAILURE(OpenShown());
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(viewer_, "UEGO_TEST", False);
    e.xclient.format = 32;
    ASSERT_NE(XSendEvent(viewer_, window_, False, NoEventMask, &e), 0);
    XSync(viewer_, False);
    pollfd connection = {LinuxWindowFd(), POLLIN, 0};
    ASSERT_EQ(poll(&connection, 1, 3000), 1) << "the event never reached the program's connection";

    ChangeSquare();
    ASSERT_TRUE(LinuxScreenPresent());
    connection.revents = 0;
    EXPECT_TRUE(LinuxScreenEventsQueued() || poll(&connection, 1, 0) == 1);
    EXPECT_TRUE(ServerShows(viewer_, window_, 101, 101, Rgb(15), 3));
}

}  // namespace
