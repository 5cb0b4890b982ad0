// The picture drawn into a window's pixels: a whole repaint leaves nothing of the old contents
// (borders black), a pass's change touches only the pixels of its areas, and what the window is
// told to send covers every pixel drawn.
#include "window/canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "window/events.h"

namespace {

constexpr int kPicW = 8, kPicH = 6;

struct Fixture {
    std::vector<uint8_t> pix = std::vector<uint8_t>(kPicW * kPicH, 1);
    WindowPicture picture = {pix.data(), kPicW, kPicH, kPicW, {}, nullptr, 0};
    Fixture() {
        for (int c = 0; c < 16; ++c) picture.palette[c] = 0x010101u * static_cast<uint32_t>(c + 1);
    }
};

TEST(CanvasTest, AWholeRepaintBlackensTheBordersAndDrawsThePicture) {
    Fixture f;
    const int w = 20, h = 15;  // scale 2 at (2, 1)
    std::vector<uint32_t> out(w * h, 0xffffffff);
    const PixelRect place = PlacePicture(f.picture.width, f.picture.height, w, h, true);
    EXPECT_EQ(place.x, 2);
    EXPECT_EQ(place.y, 1);
    EXPECT_EQ(place.w, 16);
    PixelRect rects[kWindowMaxChanged];
    ASSERT_EQ(DrawPicture(f.picture, place, true, out.data(), w, h, w, rects), 1);
    EXPECT_EQ(rects[0].w, w);
    EXPECT_EQ(rects[0].h, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 2 && x < 18 && y >= 1 && y < 13;
            ASSERT_EQ(out[y * w + x], inside ? 0x020202u : 0u) << x << ", " << y;
        }
}

TEST(CanvasTest, ChangedAreasTouchOnlyTheirOwnPixelsAndAreAllReported) {
    Fixture f;
    const int w = 16, h = 12;
    std::vector<uint32_t> out(w * h, 0);
    const PixelRect place = PlacePicture(f.picture.width, f.picture.height, w, h, true);
    f.pix[1 * kPicW + 1] = 5;
    f.pix[4 * kPicW + 6] = 9;
    const PixelRect changed[] = {{1, 1, 1, 1}, {6, 4, 2, 1}};
    f.picture.changed = changed;
    f.picture.changed_count = 2;
    PixelRect rects[kWindowMaxChanged];
    ASSERT_EQ(DrawPicture(f.picture, place, false, out.data(), w, h, w, rects), 2);
    std::vector<bool> reported(w * h, false);
    for (int i = 0; i < 2; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].h; ++y)
            for (int x = rects[i].x; x < rects[i].x + rects[i].w; ++x) reported[y * w + x] = true;
    int drawn = 0;
    for (int i = 0; i < w * h; ++i) {
        if (out[i] != 0) {
            ++drawn;
            EXPECT_TRUE(reported[i]) << "pixel " << i << " drawn but not sent";
        }
    }
    EXPECT_EQ(drawn, 4 + 8);
    EXPECT_EQ(out[2 * w + 2], 0x060606u);
    EXPECT_EQ(out[8 * w + 12], 0x0a0a0au);
}

TEST(WindowEventsTest, AFullQueueStillReportsTheLossOfTheDisplay) {
    ClearWindowEvents();
    for (int i = 0; i < 1000; ++i) QueueWindowEvent({WindowEventKind::kKey, static_cast<uint32_t>('a' + i % 26), 0});
    QueueWindowEvent({WindowEventKind::kLost, 0, 0});
    WindowEvent e;
    ASSERT_TRUE(TakeWindowEvent(&e));
    EXPECT_EQ(e.keysym, static_cast<uint32_t>('a')) << "the oldest first";
    WindowEventKind last = e.kind;
    while (TakeWindowEvent(&e)) last = e.kind;
    EXPECT_EQ(last, WindowEventKind::kLost);
    EXPECT_FALSE(WindowEventsWaiting());
}

}  // namespace
