// The 16-colour picture placed in an output of any size and scaled into it, crisp.
//
//   PlacePicture(pic_w, pic_h, out_w, out_h, whole)   the picture's rectangle in the output,
//                   centred (an odd pixel left over goes right or below): the largest whole
//                   scale that fits when whole is true (at least 1, cropped centred when even
//                   1 does not fit), else as large as the aspect allows (fractional); w and h
//                   0 when a size is not positive
//   ScalePicture(pix, ..., area, place, out, ...)     writes every output pixel of place that
//                   the picture's area influences (nothing else), from the colour numbers
//                   through the palette; returns the output rectangle written, clipped to the
//                   output (w or h 0 when none)
//
// Each output pixel is the average of the picture over the part of it that the pixel covers
// (a box filter: the same as a whole-number upscale followed by area averaging), so a whole
// scale is exact pixel replication and a fractional one blends only the pixels on an edge.
// The weights, in fixed point, are worked out once for a placement and kept for the next call;
// an area costs only the output pixels it reaches. Portable: standard C++ only.
#pragma once

#include <cstdint>

struct PixelRect {
    int x, y, w, h;
};

PixelRect PlacePicture(int pic_w, int pic_h, int out_w, int out_h, bool whole);

// pix: a colour number a byte (the low 4 bits count), pic_stride bytes a row. palette: the look
// of each colour as XRGB8888. out: XRGB8888, out_stride pixels a row, the whole output.
PixelRect ScalePicture(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t palette[16],
                       PixelRect area, PixelRect place, uint32_t* out, int out_w, int out_h, int out_stride);
