// What the window's own files (screen.cpp, keyboard.cpp) share in SDL's terms. Only the window,
// keyboard and bell files include SDL; the rest of the Linux platform sees linux_platform.h.
//
//   LinuxScreenEvent(e)   the screen's share of a window event (resize, expose)
//   LinuxScreenQuitEvent()  SDL's quit event: a quit queued, or on a display connection that
//                         has failed (SDL's Wayland driver reports it so) the loss
#pragma once

#include <SDL.h>

void LinuxScreenEvent(const SDL_Event& e);
void LinuxScreenQuitEvent();
