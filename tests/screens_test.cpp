// The static screens and the chart grid.
#include "display/screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/surface.h"
#include "measure/reading.h"
#include "platform/virtual/virtual_platform.h"
#include "support/picture.h"

namespace {

// Draws the AFR and lambda screens and the chart grid on the virtual platform, then inspects the
// pixels and drawing settings left in the global Surface. Whole screens are compared with golden
// pictures or with earlier snapshots, while the grid is probed at fixed coordinates. LambdaMode is
// global too, so SetUp puts it back to false and opens a reset surface before each test.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualReset();
        ResetSurface();
        LambdaMode = false;
        ASSERT_EQ(OpenSurface(), 0);
    }

    // Takes a heap snapshot, because the next draw changes Surface.raster in place.
    static std::unique_ptr<ScreenRaster> Copy() { return std::make_unique<ScreenRaster>(Surface.raster); }
    // The raster is indexed row first, so the x, y order of the arguments is swapped here.
    static int At(int x, int y) { return Surface.raster.pixel[y][x]; }
};

TEST_F(ScreensTest, ScreensLookTheirPart) {
    DrawAfrScreen();
    std::string why;
    EXPECT_TRUE(MatchesGolden(Surface.raster, "afr-screen", &why)) << why;
    LambdaMode = true;
    DrawLambdaScreen();
    EXPECT_TRUE(MatchesGolden(Surface.raster, "lambda-screen", &why)) << why;
}

TEST_F(ScreensTest, EveryLaterScreenOfAModeIsTheSameAsTheFirst) {
    DrawAfrScreen();
    auto afr = Copy();
    LambdaMode = true;
    DrawLambdaScreen();
    auto lambda = Copy();
    // Scribble over everything, then switch back and forth.
    SetFillColour(14);
    FillBar(100, 100, 500, 400);
    SetPenColour(2);
    SetTextSize(12);
    DrawText(0, 0, "888888");
    LambdaMode = false;
    DrawAfrScreen();
    EXPECT_EQ(PictureDifference(Surface.raster, *afr, {}, KeepStem("screens-afr-again")), "");
    LambdaMode = true;
    DrawLambdaScreen();
    // The second call in a row draws the lambda screen over itself, which must leave the picture
    // unchanged.
    DrawLambdaScreen();
    EXPECT_EQ(PictureDifference(Surface.raster, *lambda, {}, KeepStem("screens-lambda-again")), "");
    LambdaMode = false;
    DrawAfrScreen();
    EXPECT_EQ(PictureDifference(Surface.raster, *afr, {}, KeepStem("screens-afr-after-lambda")), "")
        << "the lambda word and labels do not show through";
}

TEST_F(ScreensTest, ScreensLeaveTheDrawingStateTheChartRestartReliesOn) {
    for (bool lambda : {false, true}) {
        LambdaMode = lambda;
        // Starts from a dotted, thick line so the solid, 1-thick result below has to be set by the
        // screen. In the second round the text size is likewise 1, left by the grid.
        SetLineMode(LineStyle::kDotted, 3);
        if (lambda) {
            DrawLambdaScreen();
        } else {
            DrawAfrScreen();
        }
        EXPECT_EQ(Surface.pen_colour, 15);
        EXPECT_EQ(Surface.line_style, LineStyle::kSolid);
        EXPECT_EQ(Surface.line_thickness, 1);
        EXPECT_EQ(Surface.fill_colour, 1);
        EXPECT_EQ(Surface.text_size, 2);
        DrawChartGrid();
        EXPECT_EQ(Surface.text_size, 1);
        EXPECT_EQ(Surface.line_style, LineStyle::kSolid);
        EXPECT_EQ(Surface.line_thickness, 1);
        EXPECT_EQ(Surface.pen_colour, 15);
    }
}

TEST_F(ScreensTest, GridRowsTicksAndEdges) {
    DrawAfrScreen();
    for (int k = 0; k <= 7; ++k) {
        // Rows run from y = 160 (k = 0) to y = 440 (k = 7), with half rows 20 pixels below all but
        // the last.
        const int y = 160 + 40 * k;
        for (int x = 61; x <= 80; ++x) {
            EXPECT_EQ(At(x, y - 1), 14) << "tick above row " << y;
            EXPECT_EQ(At(x, y + 1), 14) << "tick below row " << y;
        }
        EXPECT_EQ(At(300, y - 1), 1) << "the dotted row has no thickness";
        int dotted = 0;
        // 499 columns are counted, and half of them is 249.5; the tolerance of 2 allows for where
        // the pattern starts and ends.
        for (int x = 81; x <= 579; ++x) dotted += At(x, y) == 14;
        EXPECT_NEAR(dotted, 250, 2) << "row " << y << " is dotted two on, two off";
        if (k < 7) {
            // In a two on, two off pattern, pixels two apart are in opposite states, so exactly
            // one is lit whatever the phase.
            EXPECT_NE(At(62, y + 20) == 14, At(64, y + 20) == 14) << "half row " << y + 20;
        }
    }
    for (int y = 160; y <= 440; ++y) {
        ASSERT_EQ(At(60, y), 14);
        ASSERT_EQ(At(600, y), 14);
    }
    EXPECT_EQ(At(60, 159 - 1), 1);
}

TEST_F(ScreensTest, GridLabelsFollowTheModeNotTheScreen) {
    // The same grid drawn over a blank band, once per mode: the labels differ, the grid does not.
    auto band = [](bool lambda) {
        SetFillColour(1);
        FillBar(0, 150, 639, 450);
        LambdaMode = lambda;
        DrawChartGrid();
        return std::make_unique<ScreenRaster>(Surface.raster);
    };
    auto afr = band(false);
    auto lambda = band(true);
    int label_differences = 0, grid_differences = 0;
    for (int y = 150; y <= 450; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (afr->pixel[y][x] != lambda->pixel[y][x]) {
                (x < 60 ? label_differences : grid_differences)++;
            }
    EXPECT_GT(label_differences, 0);
    EXPECT_EQ(grid_differences, 0);
    // Size 1 labels stay within their 8-pixel row, size 2 ones reach 16 pixels down.
    for (int x = 22; x < 60; ++x) {
        EXPECT_EQ(lambda->pixel[156 + 8][x], 1);
    }
}

}  // namespace
