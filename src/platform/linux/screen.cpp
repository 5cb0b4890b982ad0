// The screen: the 640 x 480 raster in a window of src/window/ titled "UEGO Display", windowed
// at a whole-number scale (UEGO_SCALE, else the largest that fits; "fit" fills the window) or
// full screen (UEGO_FULLSCREEN). The window is opened once the platform starts, before the
// sensor line, so that a display that cannot show leaves the line untouched; ScreenOpen hands
// over the outcome. What the window reports becomes keys in the key queue.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/console_out.h"
#include "platform/linux/key_queue.h"
#include "platform/linux/keymap.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/service_notify.h"
#include "platform/linux/window_settings.h"
#include "platform/pc_machine.h"
#include "platform/platform.h"
#include "window/window.h"

namespace {

enum class State { kNotTried, kOpen, kFailed };

struct Screen {
    State state = State::kNotTried;
    ScreenRaster* raster = nullptr;
    bool said_lost = false;
};

Screen screen;

void Warn(const std::string& warning) {
    if (!warning.empty()) ConsoleWrite(2, warning.data(), warning.size());
}

void Fail(const std::string& why) {
    ConsoleSay("uego-display: " + why);
    WindowDisconnect();
    screen.state = State::kFailed;
}

// The largest scale at which the window, with room for its frame, fits the usable desktop.
int FittingScale(const WindowDesktopSize& desk) {
    const int s = std::min((desk.usable_w - 16) / kScreenWidth, (desk.usable_h - 48) / kScreenHeight);
    return std::max(s, 1);
}

// A display server that is gone (a logout, a crash) leaves nothing to show. The program ends
// through the display loop's own way out, as Esc does, so the sensor line is closed as at every
// normal end; ScreenClose then gives a failure's result.
void DisplayLost() {
    if (screen.said_lost) return;
    screen.said_lost = true;
    ConsoleSay("uego-display: lost the connection to the display server");
    KeyQueueQuit();
}

}  // namespace

bool LinuxWindowStart() {
    if (screen.state != State::kNotTried) return screen.state == State::kOpen;
    std::string error;
    if (!WindowConnect(&error)) {
        Fail(error);
        return false;
    }
    const WindowDesktopSize desk = WindowDesktop();
    std::string warning;
    const int scale =
        ChooseScale(std::getenv("UEGO_SCALE"), FittingScale(desk), desk.screen_w, desk.screen_h, &warning);
    Warn(warning);
    warning.clear();
    const bool fullscreen = ChooseSwitch("UEGO_FULLSCREEN", std::getenv("UEGO_FULLSCREEN"), false, &warning);
    Warn(warning);
    const WindowOptions options = {"UEGO Display", "uego-display", kScreenWidth, kScreenHeight, scale, fullscreen};
    if (!WindowCreate(options, &error)) {
        Fail(error);
        return false;
    }
    screen.state = State::kOpen;
    screen.said_lost = false;
    return true;
}

bool LinuxWindowFailed() { return screen.state == State::kFailed; }

int ScreenOpen(ScreenRaster* raster) {
    if (!LinuxWindowStart()) return -1;
    screen.raster = raster;
    return 0;
}

int ScreenClose() {
    NotifyStopping();
    const State was = screen.state;
    const bool lost = was == State::kOpen && WindowLost();
    WindowDisconnect();
    screen = {State::kNotTried, nullptr, false};
    return lost ? -1 : 0;
}

int LinuxWindowFd() { return screen.state == State::kOpen ? WindowFd() : -1; }

bool LinuxScreenEventsQueued() { return screen.state == State::kOpen && WindowEventsQueued(); }

bool LinuxScreenPresent() {
    if (screen.state != State::kOpen || screen.raster == nullptr) return false;
    ScreenRaster& r = *screen.raster;
    WindowPicture picture = {&r.pixel[0][0], kScreenWidth, kScreenHeight, kScreenWidth, {}, nullptr, 0};
    for (int c = 0; c < 16; ++c) picture.palette[c] = PcLookWord(PcShownLook(c, r.background));
    PixelRect changed[kMaxChangedAreas];
    const int n = std::min(r.changed_count, kMaxChangedAreas);
    for (int i = 0; i < n; ++i) {
        const ChangedArea& a = r.changed[i];
        changed[i] = {a.x1, a.y1, a.x2 - a.x1 + 1, a.y2 - a.y1 + 1};
    }
    picture.changed = changed;
    picture.changed_count = n;
    if (!WindowPresent(picture)) return false;
    r.changed_count = 0;
    // The gauge is up once a picture has gone to the display server.
    NotifyReady(LinuxNowNs());
    return true;
}

void LinuxPumpInput() {
    if (screen.state != State::kOpen) return;
    WindowEvent e;
    while (WindowNextEvent(&e)) {
        switch (e.kind) {
            case WindowEventKind::kKey: {
                PcKey key;
                const KeyAction action = MapKeyDown(e.keysym, e.mods, key);
                if (action == KeyAction::kKey) KeyQueuePush(key.bytes, key.length);
                else if (action == KeyAction::kBreak) KeyQueueBreak();
                break;
            }
            case WindowEventKind::kCloseAsked: KeyQueueQuit(); break;
            case WindowEventKind::kLost: DisplayLost(); break;
            case WindowEventKind::kExposed: break;  // the window repaints itself whole at the next present
        }
    }
}
