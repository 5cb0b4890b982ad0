// The window on whichever display server answers: see window.h.
#include "window/window.h"

#include <cstdlib>

#include "window/events.h"
#include "window/wayland_window.h"
#include "window/x11_window.h"

namespace {

enum class Server { kNone, kX11, kWayland };

Server server = Server::kNone;

bool SetInEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool WindowConnect(std::string* error) {
    WindowDisconnect();
    const bool x11 = SetInEnvironment("DISPLAY"), wayland = SetInEnvironment("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        *error = "no X11 or Wayland display found: set DISPLAY or WAYLAND_DISPLAY";
        return false;
    }
    std::string why;
    if (wayland && WaylandConnect(&why)) {
        server = Server::kWayland;
        return true;
    }
    if (x11 && X11Connect(&why)) {
        server = Server::kX11;
        return true;
    }
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    *error = std::string("no X11 or Wayland display answers (DISPLAY=") + (x != nullptr ? x : "") +
             ", WAYLAND_DISPLAY=" + (w != nullptr ? w : "") + "): is it running, and may this user reach it?";
    return false;
}

WindowDesktopSize WindowDesktop() {
    switch (server) {
        case Server::kX11: return X11Desktop();
        case Server::kWayland: return WaylandDesktop();
        default: return {0, 0, 0, 0};
    }
}

bool WindowCreate(const WindowOptions& options, std::string* error) {
    std::string why;
    bool made = false;
    if (server == Server::kX11) made = X11Create(options, &why);
    else if (server == Server::kWayland) made = WaylandCreate(options, &why);
    else why = "not connected";
    if (!made)
        *error = std::string("cannot show a picture in a window on the ") +
                 (server == Server::kX11 ? "X11" : "Wayland") + " display: " + why;
    return made;
}

bool WindowPresent(const WindowPicture& picture) {
    switch (server) {
        case Server::kX11: return X11Present(picture);
        case Server::kWayland: return WaylandPresent(picture);
        default: return false;
    }
}

bool WindowNextEvent(WindowEvent* event) {
    if (TakeWindowEvent(event)) return true;
    if (server == Server::kX11) X11TakeIn();
    else if (server == Server::kWayland) WaylandTakeIn();
    return TakeWindowEvent(event);
}

bool WindowEventsQueued() {
    if (WindowEventsWaiting()) return true;
    switch (server) {
        case Server::kX11: return X11EventsQueued();
        case Server::kWayland: return WaylandEventsQueued();
        default: return false;
    }
}

int WindowFd() {
    switch (server) {
        case Server::kX11: return X11Fd();
        case Server::kWayland: return WaylandFd();
        default: return -1;
    }
}

bool WindowLost() {
    switch (server) {
        case Server::kX11: return X11Lost();
        case Server::kWayland: return WaylandLost();
        default: return false;
    }
}

void WindowDisconnect() {
    if (server == Server::kX11) X11Disconnect();
    else if (server == Server::kWayland) WaylandDisconnect();
    server = Server::kNone;
    ClearWindowEvents();
}
