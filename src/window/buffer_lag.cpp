// A buffer's lag behind the picture shown: see buffer_lag.h.
#include "window/buffer_lag.h"

#include <algorithm>
#include <cstring>

void LagNone(BufferLag& lag) { lag.count = 0; }

void LagAll(BufferLag& lag) { lag.count = -1; }

void LagAdd(BufferLag& lag, const PixelRect* rects, int n) {
    if (lag.count < 0) return;
    if (n < 0 || lag.count + n > kLagRects) {
        lag.count = -1;
        return;
    }
    for (int i = 0; i < n; ++i) lag.rects[lag.count++] = rects[i];
}

void LagCatchUp(BufferLag& lag, const uint32_t* from, uint32_t* to, int w, int h, int stride) {
    const PixelRect all = {0, 0, w, h};
    const int n = lag.count < 0 ? 1 : lag.count;
    for (int i = 0; i < n; ++i) {
        const PixelRect& r = lag.count < 0 ? all : lag.rects[i];
        const int x1 = std::max(r.x, 0), x2 = std::min(r.x + r.w, w);
        const int y1 = std::max(r.y, 0), y2 = std::min(r.y + r.h, h);
        for (int y = y1; y < y2 && x1 < x2; ++y)
            std::memcpy(to + int64_t{y} * stride + x1, from + int64_t{y} * stride + x1,
                        static_cast<size_t>(x2 - x1) * 4);
    }
    lag.count = 0;
}
