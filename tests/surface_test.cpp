// The graphics surface: lines, bars, texts and clipping, pixel by pixel.
#include "display/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "display/font8x8.h"
#include "platform/pc_machine.h"
#include "platform/virtual/virtual_platform.h"
#include "support/picture.h"

namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetSurface();
        ASSERT_EQ(OpenSurface(), 0);
        SetFillColour(1);
        FillBar(0, 0, 639, 479);
    }

    static int At(int x, int y) { return Surface.raster.pixel[y][x]; }

    static int CountColour(int colour) {
        int n = 0;
        for (auto& row : Surface.raster.pixel)
            for (uint8_t p : row) n += p == colour;
        return n;
    }

    // The pixels of colour c inside a rectangle (corners included).
    static int CountIn(int colour, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += At(x, y) == colour;
        return n;
    }
};

TEST_F(SurfaceTest, OpenSetsTheDocumentedDrawingState) {
    ResetSurface();
    ASSERT_EQ(OpenSurface(), 0);
    EXPECT_EQ(Surface.pen_colour, 15);
    EXPECT_EQ(Surface.line_style, LineStyle::kSolid);
    EXPECT_EQ(Surface.line_thickness, 1);
    EXPECT_EQ(Surface.fill_colour, 15);
    EXPECT_EQ(Surface.text_size, 1);
    EXPECT_EQ(VirtualScreen(), &Surface.raster);
}

TEST_F(SurfaceTest, OpenFailsWhenTheScreenCannotBeShown) {
    VirtualReset();
    VirtualScreenFailsToOpen(true);
    EXPECT_NE(OpenSurface(), 0);
    EXPECT_FALSE(VirtualScreenIsOpen());
}

TEST_F(SurfaceTest, BackgroundGivesColourZeroTheLookOfBlue) {
    auto black = std::make_unique<ScreenRaster>(Surface.raster);
    SetFillColour(0);
    FillBar(0, 0, 10, 10);
    SetBackground(1);
    EXPECT_EQ(kPcPalette[Surface.raster.background].b, 170);
    // Colour 0 painted and colour 1 now look the same.
    std::memset(black->pixel, 1, sizeof black->pixel);
    black->background = 1;
    EXPECT_EQ(PictureDifference(Surface.raster, *black, {}, KeepStem("surface-background")), "");
}

TEST_F(SurfaceTest, ThreePixelHorizontalLineCoversThreeRowsOnly) {
    for (int y : {1, 100, 478}) {
        SetUp();
        SetPenColour(15);
        SetLineMode(LineStyle::kSolid, 3);
        DrawLine(60, y, 80, y);
        EXPECT_EQ(CountIn(15, 60, y - 1, 80, y + 1), 21 * 3) << "y " << y;
        EXPECT_EQ(CountColour(15), 21 * 3) << "y " << y;
    }
}

TEST_F(SurfaceTest, ThreePixelLinesThickenAcrossTheirDirection) {
    struct Case {
        int x1, y1, x2, y2;
        bool up_down;  // copies shifted up and down (else left and right)
    };
    const Case cases[] = {
        {64, 348, 67, 348, true},                           // flat
        {64, 348, 67, 350, true},                           // |dx| 3 >= |dy| 2
        {64, 348, 67, 352, false},                          // steep trace segment
        {64, 440, 67, 160, false}, {10, 10, 20, 20, true},  // |dx| == |dy| counts as mostly horizontal
    };
    for (const Case& c : cases) {
        SetUp();
        SetLineMode(LineStyle::kSolid, 1);
        SetPenColour(15);
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        auto thin = std::make_unique<ScreenRaster>(Surface.raster);
        SetUp();
        SetLineMode(LineStyle::kSolid, 3);
        SetPenColour(15);
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        int sx = c.up_down ? 0 : 1, sy = c.up_down ? 1 : 0;
        for (int y = 1; y < kScreenHeight - 1; ++y) {
            for (int x = 1; x < kScreenWidth - 1; ++x) {
                bool expected =
                    thin->pixel[y][x] == 15 || thin->pixel[y - sy][x - sx] == 15 || thin->pixel[y + sy][x + sx] == 15;
                ASSERT_EQ(At(x, y) == 15, expected)
                    << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(SurfaceTest, LinesIncludeBothEndPointsInEveryDirection) {
    const int ends[][4] = {{60, 160, 60, 440}, {600, 440, 600, 160}, {10, 40, 630, 40},
                           {630, 40, 10, 40},  {64, 348, 67, 160},   {67, 160, 64, 348}};
    for (auto& e : ends) {
        SetUp();
        SetLineMode(LineStyle::kSolid, 1);
        SetPenColour(14);
        DrawLine(e[0], e[1], e[2], e[3]);
        EXPECT_EQ(At(e[0], e[1]), 14);
        EXPECT_EQ(At(e[2], e[3]), 14);
        int length = std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1])) + 1;
        EXPECT_EQ(CountColour(14), length) << "a 1-pixel line has one pixel per step of its long axis";
    }
}

TEST_F(SurfaceTest, DottedLinesKeepTwoOnTwoOffFromTheFirstPoint) {
    SetPenColour(14);
    SetLineMode(LineStyle::kDotted, 1);
    DrawLine(60, 200, 600, 200);
    DrawLine(60, 160, 60, 440);
    for (int i = 0; i <= 540; ++i) ASSERT_EQ(At(60 + i, 200) == 14, (i % 4) < 2) << "x " << 60 + i;
    for (int i = 0; i <= 280; ++i) ASSERT_EQ(At(60, 160 + i) == 14, (i % 4) < 2) << "y " << 160 + i;
    EXPECT_EQ(CountIn(14, 61, 199, 639, 199) + CountIn(14, 61, 201, 639, 201), 0) << "one pixel thick";
}

TEST_F(SurfaceTest, FillBarIncludesBothCornersInAnyOrder) {
    SetFillColour(14);
    FillBar(50, 60, 40, 30);  // corners given the wrong way round
    EXPECT_EQ(CountColour(14), 11 * 31);
    EXPECT_EQ(At(40, 30), 14);
    EXPECT_EQ(At(50, 60), 14);
    EXPECT_EQ(At(51, 60), 1);
}

TEST_F(SurfaceTest, WholeSurfaceFillAndOffSurfaceDrawingAreClipped) {
    SetFillColour(2);
    FillBar(0, 0, 640, 480);
    EXPECT_EQ(CountColour(2), kScreenWidth * kScreenHeight);
    SetFillColour(3);
    FillBar(-100, -100, -1, 479);
    FillBar(640, 0, 5000, 5000);
    EXPECT_EQ(CountColour(3), 0);
    SetPenColour(4);
    SetLineMode(LineStyle::kSolid, 3);
    DrawLine(-50, 0, 700, 0);       // its upper copy is off the surface
    DrawLine(639, -10, 639, 1000);  // its right copy is off the surface
    DrawLine(-32768, -32768, 32767, 32767);
    DrawLine(-2147483647, 5, 2147483647, 5);
    EXPECT_EQ(At(0, 0), 4);
    EXPECT_EQ(At(639, 479), 4);
    SetTextSize(12);
    SetPenColour(5);
    DrawText(600, 440, "88");
    DrawText(-50, -50, "88");
    DrawText(100000, 100000, "8");
    EXPECT_GT(CountColour(5), 0);
}

TEST_F(SurfaceTest, TextDrawnAgainInBackgroundLeavesNothingAndTouchesNothingElse) {
    // A busy picture underneath, so that a stray pixel shows.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            Surface.raster.pixel[y][x] = static_cast<uint8_t>((x * 7 + y * 3) % 16 == 15 ? 14 : (x + y) % 3);
    auto before = std::make_unique<ScreenRaster>(Surface.raster);
    for (int size : {1, 2, 3, 12}) {
        for (int c = 32; c <= 126; ++c) {
            std::memcpy(Surface.raster.pixel, before->pixel, sizeof before->pixel);
            const std::string text(1, static_cast<char>(c));
            SetTextSize(size);
            SetPenColour(15);
            DrawText(101, 57, text);
            SetPenColour(1);
            DrawText(101, 57, text);
            const uint8_t* rows = GlyphRows(static_cast<uint8_t>(c));
            ASSERT_NE(rows, nullptr) << "character " << c;
            for (int y = 0; y < kScreenHeight; ++y) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    int gx = (x - 101) / size, gy = (y - 57) / size;
                    bool in_glyph = x >= 101 && y >= 57 && gx < 8 && gy < 8 && (rows[gy] & (0x80 >> gx)) != 0;
                    int want = in_glyph ? 1 : before->pixel[y][x];
                    ASSERT_EQ(At(x, y), want) << "character " << c << " size " << size << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(SurfaceTest, TextCellsAdvanceByEightTimesTheSize) {
    SetPenColour(15);
    SetTextSize(2);
    DrawText(200, 20, "II");
    int first = CountIn(15, 200, 20, 215, 35), second = CountIn(15, 216, 20, 231, 35);
    EXPECT_GT(first, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountColour(15), first + second);
}

TEST_F(SurfaceTest, CharactersWithoutAGlyphDrawNothingButTakeACell) {
    SetPenColour(15);
    DrawText(0, 0, std::string("\x01\x7f\xff", 3) + "I");
    EXPECT_EQ(CountIn(15, 0, 0, 23, 7), 0);
    EXPECT_GT(CountIn(15, 24, 0, 31, 7), 0);
}

// True when some changed area holds the pixel.
bool Covered(const ScreenRaster& r, int x, int y) {
    for (int i = 0; i < r.changed_count; ++i) {
        const ChangedArea& a = r.changed[i];
        if (a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2) return true;
    }
    return false;
}

TEST_F(SurfaceTest, ChangedAreasCoverEveryChangedPixelAndLittleElse) {
    static ScreenRaster before;
    Surface.raster.changed_count = 0;
    before = Surface.raster;
    SetPenColour(15);
    SetLineMode(LineStyle::kSolid, 3);
    DrawLine(64, 348, 67, 352);
    SetTextSize(1);
    DrawText(590, 447, "12.5");
    SetTextSize(2);
    DrawText(554, 16, " UEGO");
    const ScreenRaster& r = Surface.raster;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (r.pixel[y][x] != before.pixel[y][x]) {
                ASSERT_TRUE(Covered(r, x, y)) << x << "," << y;
            }
        }
    }
    // Three corners of the screen: three separate small areas, not the screen between them.
    ASSERT_EQ(r.changed_count, 3);
    EXPECT_FALSE(Covered(r, 320, 240));

    // Drawing what is already there changes nothing, so there is nothing to show.
    Surface.raster.changed_count = 0;
    DrawText(554, 16, " UEGO");
    SetLineMode(LineStyle::kSolid, 3);
    DrawLine(64, 348, 67, 352);
    EXPECT_EQ(r.changed_count, 0);

    // However much is drawn, the list stays bounded and still covers it all.
    SetTextSize(1);
    for (int i = 0; i < 40; ++i) DrawText((i * 97) % 600, (i * 53) % 470, "8");
    EXPECT_LE(r.changed_count, kMaxChangedAreas);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(Covered(r, (i * 97) % 600 + 3, (i * 53) % 470 + 3)) << i;
}

}  // namespace
