// A window showing a 16-colour picture of any size, scaled to fit, on X11 or Wayland. It talks to
// the display server itself (Xlib; wayland-client with xdg-shell and shared memory, the keys
// through libxkbcommon), never through OpenGL, and tells its caller what happened instead of
// calling anyone. One window at a time, one thread.
//
//   WindowConnect(error)      connects: Wayland where WAYLAND_DISPLAY is set (X11 after all when
//                             that fails and DISPLAY is set), else X11; false with the one line
//                             to tell the user
//   WindowDesktop()           the screen's size and the part of it a window may take
//   WindowCreate(options, error)  the window, asked to be shown (never waited for); false with
//                             the line to tell
//   WindowPresent(picture)    the picture's changed areas scaled into the window and sent, or all
//                             of it when the window needs it (resized, exposed); true when taken
//                             (on X11 what the connection cannot take at once goes at the next
//                             calls), false when there was nothing to do or it cannot be now
//                             (every buffer still with the compositor: the areas are to be given
//                             again)
//   WindowNextEvent(event)    takes in what the server sent, without waiting; false when nothing
//                             is left to report
//   WindowEventsQueued()      events read from the connection and not yet taken (no I/O)
//   WindowFd()                the connection's descriptor for a poll; -1 when none or lost
//   WindowLost()              the connection has failed (the display server is gone)
//   WindowDisconnect()        the window and the connection closed; nothing is sent when lost
#pragma once

#include <cstdint>
#include <string>

#include "window/scale.h"

inline constexpr int kWindowMaxChanged = 16;

struct WindowPicture {
    const uint8_t* pixels;  // colour numbers, a byte a pixel (the low 4 bits count)
    int width, height, stride;
    uint32_t palette[16];      // 0x00RRGGBB
    const PixelRect* changed;  // picture coordinates
    int changed_count;
};

struct WindowDesktopSize {
    int screen_w, screen_h;  // the whole screen (the first output)
    int usable_w, usable_h;  // without panels and docks where the desktop says so
};

inline constexpr int kWindowScaleFit = 0;  // the picture fills the window, fractional

struct WindowOptions {
    const char* title;
    const char* app_id;  // the class (X11) or application id (Wayland)
    int picture_w, picture_h;
    int scale;        // windowed: the window's size in picture sizes, or kWindowScaleFit
    bool fullscreen;  // the whole screen, the picture as large as the aspect allows
};

enum class WindowEventKind { kExposed, kCloseAsked, kLost, kKey };

// Key modifiers, as they were when the key went down.
inline constexpr unsigned kModShift = 1, kModCtrl = 2, kModAlt = 4, kModCaps = 8, kModNum = 16;

struct WindowEvent {
    WindowEventKind kind;
    uint32_t keysym;  // kKey: the key's symbol without Shift or AltGr (X11 and xkbcommon share them)
    unsigned mods;    // kKey: kMod* bits
};

bool WindowConnect(std::string* error);
WindowDesktopSize WindowDesktop();
bool WindowCreate(const WindowOptions& options, std::string* error);
bool WindowPresent(const WindowPicture& picture);
bool WindowNextEvent(WindowEvent* event);
bool WindowEventsQueued();
int WindowFd();
bool WindowLost();
void WindowDisconnect();
