// What one of a window's pixel buffers lacks of the picture last handed over in another, so
// that it is brought up to date by copying only that before it is drawn on again.
//
//   LagNone(lag) / LagAll(lag)     lacks nothing / everything (a fresh buffer)
//   LagAdd(lag, rects, n)          another buffer was handed over with these rectangles drawn
//                                  (n < 0: all of it); past kLagRects, everything
//   LagCatchUp(lag, from, to, w, h, stride)   copies what is lacking from the buffer shown
//                                  last into this one (both w x h, stride pixels a row); then
//                                  it lacks nothing
#pragma once

#include <cstdint>

#include "window/scale.h"

inline constexpr int kLagRects = 32;

struct BufferLag {
    PixelRect rects[kLagRects];
    int count;  // -1: everything
};

void LagNone(BufferLag& lag);
void LagAll(BufferLag& lag);
void LagAdd(BufferLag& lag, const PixelRect* rects, int n);
void LagCatchUp(BufferLag& lag, const uint32_t* from, uint32_t* to, int w, int h, int stride);
