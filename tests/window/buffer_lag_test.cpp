// Two buffers taking turns with the compositor: whichever one is drawn on next must first be
// brought up to the picture shown last, or a compositor that repaints the whole window shows
// stale pixels where only the other buffer was drawn.
#include "window/buffer_lag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/rng.h"

namespace {

constexpr int kW = 64, kH = 48;

struct Buffer {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0xdeadbeef);
    BufferLag lag = {};
};

void Draw(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, const PixelRect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) to[y * kW + x] = from[y * kW + x];
}

TEST(BufferLagTest, TheBufferDrawnNextAlwaysEndsUpHoldingTheWholePicture) {
    Rng rng{20};
    std::vector<uint32_t> truth(kW * kH, 0);
    Buffer buffers[2];
    LagAll(buffers[0].lag);
    LagAll(buffers[1].lag);
    int shown = -1;
    for (int present = 0; present < 2000; ++present) {
        SCOPED_TRACE(present);
        // The picture changes in a few rectangles, sometimes more than a lag holds.
        const int n = present % 97 == 50 ? kLagRects + 3 : 1 + static_cast<int>(rng.Below(4));
        std::vector<PixelRect> rects;
        for (int i = 0; i < n; ++i) {
            const int w = 1 + static_cast<int>(rng.Below(12)), h = 1 + static_cast<int>(rng.Below(12));
            const PixelRect r = {static_cast<int>(rng.Below(kW - w + 1)), static_cast<int>(rng.Below(kH - h + 1)), w,
                                 h};
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) truth[y * kW + x] = static_cast<uint32_t>(present * 31 + i);
            rects.push_back(r);
        }
        // Mostly the other buffer (the compositor still holds the one shown); now and then the
        // one shown, given back already, and again and again, so the other falls far behind.
        const int pick = shown < 0 ? 0 : (present / 40) % 3 == 2 ? shown : 1 - shown;
        Buffer& b = buffers[pick];
        if (shown >= 0 && pick != shown) LagCatchUp(b.lag, buffers[shown].pixels.data(), b.pixels.data(), kW, kH, kW);
        if (b.lag.count < 0) {
            Draw(truth, b.pixels, {0, 0, kW, kH});
        } else {
            for (const PixelRect& r : rects) Draw(truth, b.pixels, r);
        }
        LagNone(b.lag);
        LagAdd(buffers[1 - pick].lag, rects.data(), static_cast<int>(rects.size()));
        shown = pick;
        ASSERT_EQ(b.pixels, truth);
    }
}

TEST(BufferLagTest, CatchingUpCopiesOnlyWhatIsLackingClippedToTheBuffer) {
    std::vector<uint32_t> from(kW * kH, 7), to(kW * kH, 1);
    BufferLag lag = {};
    const PixelRect rects[] = {{2, 3, 4, 5}, {kW - 2, kH - 2, 10, 10}};
    LagAdd(lag, rects, 2);
    LagCatchUp(lag, from.data(), to.data(), kW, kH, kW);
    int copied = 0;
    for (uint32_t p : to) copied += p == 7;
    EXPECT_EQ(copied, 4 * 5 + 2 * 2);
    EXPECT_EQ(lag.count, 0);
    LagAdd(lag, nullptr, -1);
    LagCatchUp(lag, from.data(), to.data(), kW, kH, kW);
    EXPECT_EQ(to, from);
}

}  // namespace
