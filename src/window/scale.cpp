// The picture scaled: see scale.h. Each output pixel takes the picture pixel it falls on.
#include "window/scale.h"

#include <algorithm>

namespace {

// The first output column (from the place's edge) that falls on picture column p or later.
int64_t FirstOn(int64_t p, int64_t pic, int64_t placed) { return (p * placed + pic - 1) / pic; }

}  // namespace

PixelRect PlacePicture(int pic_w, int pic_h, int out_w, int out_h, bool whole) {
    if (pic_w <= 0 || pic_h <= 0) return {0, 0, 0, 0};
    int w, h;
    if (whole) {
        const int k = std::max(1, std::min(out_w / pic_w, out_h / pic_h));
        w = pic_w * k;
        h = pic_h * k;
    } else if (int64_t{out_w} * pic_h <= int64_t{out_h} * pic_w) {
        w = out_w;
        h = static_cast<int>(int64_t{out_w} * pic_h / pic_w);
    } else {
        h = out_h;
        w = static_cast<int>(int64_t{out_h} * pic_w / pic_h);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

PixelRect ScalePicture(const uint8_t* pix, int pic_w, int pic_h, int pic_stride, const uint32_t palette[16], PixelRect area,
                       PixelRect place, uint32_t* out, int out_w, int out_h, int out_stride) {
    const PixelRect none = {0, 0, 0, 0};
    if (pic_w <= 0 || pic_h <= 0 || place.w <= 0 || place.h <= 0) return none;
    const int ax1 = std::max(area.x, 0), ay1 = std::max(area.y, 0);
    const int ax2 = std::min(area.x + area.w, pic_w), ay2 = std::min(area.y + area.h, pic_h);
    if (ax1 >= ax2 || ay1 >= ay2) return none;
    // The output pixels falling on the area, within the place and the output.
    const int x1 = std::max({place.x + static_cast<int>(FirstOn(ax1, pic_w, place.w)), place.x, 0});
    const int x2 = std::min({place.x + static_cast<int>(FirstOn(ax2, pic_w, place.w)), place.x + place.w, out_w});
    const int y1 = std::max({place.y + static_cast<int>(FirstOn(ay1, pic_h, place.h)), place.y, 0});
    const int y2 = std::min({place.y + static_cast<int>(FirstOn(ay2, pic_h, place.h)), place.y + place.h, out_h});
    if (x1 >= x2 || y1 >= y2) return none;
    for (int y = y1; y < y2; ++y) {
        const uint8_t* row = pix + static_cast<int64_t>((int64_t{y - place.y} * pic_h) / place.h) * pic_stride;
        uint32_t* o = out + int64_t{y} * out_stride;
        for (int x = x1; x < x2; ++x) o[x] = palette[row[(int64_t{x - place.x} * pic_w) / place.w] & 15];
    }
    return {x1, y1, x2 - x1, y2 - y1};
}
