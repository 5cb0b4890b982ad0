// The window on X11, beside SDL: the picture in SDL's window surface sent to the server with a
// plain PutImage, written out without waiting for a reply. SDL's own update ends with an XSync,
// a round trip whose reply wakes the process once more every pass; PutImage without shared
// memory needs none, as Xlib copies the pixels into its request at once and the surface may be
// drawn on right after.
//
//   X11PresentStart(display, window)  takes SDL's connection and window; false when the
//                                     window's visual is not one this handles (the picture
//                                     then goes through SDL's update)
//   X11PresentShow(s, rects, n)       sends rects (n < 0: all) of SDL's window surface s;
//                                     false, sending nothing, when s is not in the window's
//                                     pixel layout, an earlier send was refused, or the rects
//                                     are so large that SDL's shared memory does better
//   X11PresentRefused(e)              the server's error e is the first to refuse our sends
//                                     (not for a window that is gone): then no more are made,
//                                     and the screen repaints through SDL's update
//   X11PresentStop()                  frees what was made for the window, before it goes
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

bool X11PresentStart(Display* display, Window window);
bool X11PresentShow(const SDL_Surface* s, const SDL_Rect* rects, int n);
bool X11PresentRefused(const XErrorEvent& e);
void X11PresentStop();
