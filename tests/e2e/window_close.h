// Asking a window to close as a window manager does: the WM_DELETE_WINDOW message of the
// WM_PROTOCOLS convention (Xvfb has no window manager to send it).
#pragma once

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

inline bool AskWindowToClose(const std::string& display, const std::string& window_id) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const Window w = std::strtoul(window_id.c_str(), nullptr, 0);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0;
}
