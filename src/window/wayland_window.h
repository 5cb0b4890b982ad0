// The window on Wayland, with wayland-client alone: an xdg-shell toplevel, the picture in two
// shared-memory buffers of ours, the keys read through libxkbcommon. See window.h for what each
// does.
//
//   WaylandConnect(error)  WaylandDesktop()  WaylandCreate(options, error)  WaylandPresent(picture)
//   WaylandTakeIn()        the events that have arrived, into the caller's queue (events.h)
//   WaylandEventsQueued()  WaylandFd()  WaylandLost()  WaylandDisconnect()
#pragma once

#include <string>

#include "window/window.h"

bool WaylandConnect(std::string* error);
WindowDesktopSize WaylandDesktop();
bool WaylandCreate(const WindowOptions& options, std::string* error);
bool WaylandPresent(const WindowPicture& picture);
void WaylandTakeIn();
bool WaylandEventsQueued();
int WaylandFd();
bool WaylandLost();
void WaylandDisconnect();
