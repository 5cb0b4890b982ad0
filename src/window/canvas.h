// The picture drawn into a window's pixels, for either display server.
//
//   DrawPicture(picture, place, whole, out, w, h, stride, rects)   draws into XRGB pixels of
//       w x h: when whole, black around the place and all of the picture, else the changed
//       areas; the window's rectangles written into rects (kWindowMaxChanged at most), their count
#pragma once

#include <cstdint>

#include "window/window.h"

int DrawPicture(const WindowPicture& picture, PixelRect place, bool whole, uint32_t* out, int w, int h, int stride,
                PixelRect* rects);
