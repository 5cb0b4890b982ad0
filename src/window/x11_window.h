// The window on X11, with Xlib alone: see window.h for what each does. Its pixels are ours, sent
// with a plain PutImage and written out without waiting for any reply (a round trip a pass would
// wake the process once more each time), and only as far as the connection takes at once: a
// server that stops reading never holds the program; one that reads nothing for a few seconds
// is lost.
//
//   X11Connect(error)  X11Desktop()  X11Create(options, error)  X11Present(picture)
//   X11TakeIn()        the events that have arrived, into the caller's queue (events.h)
//   X11EventsQueued()  X11Fd()  X11Lost()  X11Disconnect()
#pragma once

#include <string>

#include "window/window.h"

bool X11Connect(std::string* error);
WindowDesktopSize X11Desktop();
bool X11Create(const WindowOptions& options, std::string* error);
bool X11Present(const WindowPicture& picture);
void X11TakeIn();
bool X11EventsQueued();
int X11Fd();
bool X11Lost();
void X11Disconnect();
