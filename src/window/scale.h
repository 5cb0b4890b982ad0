// The picture's place in an output, and the picture scaled into it.
//
//   PlacePicture(pic_w, pic_h, out_w, out_h, whole)   where the picture lands, centred: the
//       largest whole-number scale that fits when whole (at least 1, cropped centred when even
//       1 does not fit), else as large as the aspect allows (fractional)
//   ScalePicture(pix, ..., area, place, out, ...)      every output pixel of place that the
//       picture's area influences, written in XRGB8888 through the 16-colour palette; the
//       output rectangle written, clipped to the output (w or h 0 when none)
#pragma once

#include <cstdint>

struct PixelRect {
    int x, y, w, h;
};

PixelRect PlacePicture(int pic_w, int pic_h, int out_w, int out_h, bool whole);
PixelRect ScalePicture(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t palette[16], PixelRect area,
                       PixelRect place, uint32_t* out, int out_w, int out_h, int out_stride);
