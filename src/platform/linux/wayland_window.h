// The window on Wayland, beside SDL: its connection to the compositor watched, and the picture
// handed over in two shared-memory buffers attached to SDL's own surface. SDL 2 has no software
// window surface there and would draw through OpenGL, which loads a GPU driver (or Mesa's
// software one) for a picture that hardly moves.
//
//   WaylandWatch(display, surface)  takes SDL's connection and the window's surface; the
//                                   connection's descriptor for the waits to watch
//   WaylandConnectionFailed()       the connection has failed: the compositor is gone
//   WaylandEventsQueued()           events read from the connection but not yet taken (no I/O)
//   WaylandBuffersStart()           binds the compositor's shared memory; false when it has none
//                                   (the window is then drawn through SDL's window surface)
//   WaylandBuffer(w, h, &fresh)     an SDL surface over a buffer of w x h pixels that the
//                                   compositor has given back, already holding the last picture
//                                   handed over unless fresh (then all of it is to be drawn);
//                                   null while both buffers are with the compositor
//   WaylandShow(rects, n)           hands that buffer over, rects (n < 0: all of it) changed
//   WaylandStop()                   gives the buffers back before the window goes (the
//                                   connection stays watched)
#pragma once

#include <SDL.h>

struct wl_display;
struct wl_surface;

int WaylandWatch(wl_display* display, wl_surface* surface);
bool WaylandConnectionFailed();
bool WaylandEventsQueued();
bool WaylandBuffersStart();
SDL_Surface* WaylandBuffer(int w, int h, bool* fresh);
void WaylandShow(const SDL_Rect* rects, int n);
void WaylandStop();
