// The picture drawn into a window's pixels: see canvas.h.
#include "window/canvas.h"

#include <algorithm>

namespace {

void FillBlack(uint32_t* out, int stride, int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y) std::fill(out + int64_t{y} * stride + x1, out + int64_t{y} * stride + x2, 0u);
}

}  // namespace

int DrawPicture(const WindowPicture& p, PixelRect place, bool whole, uint32_t* out, int w, int h, int stride,
                PixelRect* rects) {
    const auto scale = [&](PixelRect area) {
        return ScalePicture(p.pixels, p.width, p.height, p.stride, p.palette, area, place, out, w, h, stride);
    };
    if (whole) {
        const int x1 = std::clamp(place.x, 0, w), x2 = std::clamp(place.x + place.w, 0, w);
        const int y1 = std::clamp(place.y, 0, h), y2 = std::clamp(place.y + place.h, 0, h);
        FillBlack(out, stride, 0, 0, w, y1);
        FillBlack(out, stride, 0, y2, w, h);
        FillBlack(out, stride, 0, y1, x1, y2);
        FillBlack(out, stride, x2, y1, w, y2);
        scale({0, 0, p.width, p.height});
        rects[0] = {0, 0, w, h};
        return w > 0 && h > 0 ? 1 : 0;
    }
    int n = 0;
    if (p.changed_count > kWindowMaxChanged) {
        // More areas than a window takes: the one area holding them all.
        int x1 = p.width, y1 = p.height, x2 = 0, y2 = 0;
        for (int i = 0; i < p.changed_count; ++i) {
            const PixelRect& a = p.changed[i];
            x1 = std::min(x1, a.x), y1 = std::min(y1, a.y);
            x2 = std::max(x2, a.x + a.w), y2 = std::max(y2, a.y + a.h);
        }
        const PixelRect r = scale({x1, y1, x2 - x1, y2 - y1});
        if (r.w > 0 && r.h > 0) rects[n++] = r;
        return n;
    }
    for (int i = 0; i < p.changed_count; ++i) {
        const PixelRect r = scale(p.changed[i]);
        if (r.w > 0 && r.h > 0) rects[n++] = r;
    }
    return n;
}
