// The picture drawn into a window's pixels, for either display server.
//
//   WindowPlace(picture, w, h, fit)   where the picture lands in a window of w x h: the largest
//                                     whole-number scale, or as large as it fits when fit
//   DrawPicture(picture, place, whole, out, w, h, stride, rects)   draws into XRGB pixels of
//       w x h: when whole, black around the place and all of the picture, else the changed
//       areas; the window's rectangles written into rects (kWindowMaxChanged at most), their count
#pragma once

#include <cstdint>

#include "window/window.h"

PixelRect WindowPlace(const WindowPicture& picture, int w, int h, bool fit);
int DrawPicture(const WindowPicture& picture, PixelRect place, bool whole, uint32_t* out, int w, int h, int stride,
                PixelRect* rects);
