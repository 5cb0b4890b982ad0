// Pictures of the raster, for tests and for a person to look at.
//
//   Area, kWholeScreen              a rectangle of the 640 x 480 screen, corners included
//   PictureCheck                    where two pictures are compared (within some areas, leaving
//                                   others out) and how: by look (colour 0 in its background's
//                                   look, as a screen shows it), or by colour number as well
//   ShownRgb(raster, x, y)          the RGB a pixel shows, from the PC palette
//   PictureDifference(actual, expected, check, keep)   the one comparison: "" when they agree;
//                                   else the first wrong pixel with both colours and the number
//                                   of wrong ones. When keep names a path stem (dir/name), it
//                                   writes keep.actual.png and keep.diff.png (matching pixels
//                                   dimmed, wrong ones bright red, left out ones dark) and says so
//   WriteRasterPng(raster, path)    the raster as a 640 x 480 RGB PNG, colour 0 in its background look
//   ReadRasterPng(path, raster)     reads such a PNG back into colour numbers (background 0, so
//                                   black stays black); false when it cannot
//   ReadScreenshotPng(path, shot)   a PNG of any size as RGB (a screenshot of a whole screen)
//   WriteScreenshotPng(shot, path)  and back; false when it cannot
//   PlacedPictureDifference(shot, expected, placement, check)   "" when the screenshot shows the
//                                   expected picture at that scale and place, black all around
//                                   it; else the first wrong pixel and the number of wrong ones
//   ShotDifference(seen, want, skip)   "" when two pictures of one size agree outside the skip
//                                   areas (their own pixel coordinates); else the first wrong
//                                   pixel and the number of wrong ones
//   FindPicture(shot, expected, check, placement)   where the screenshot shows the expected
//                                   picture at scale 1 (borders not looked at); false when nowhere
//   KeepStem(name)                  where a unit test keeps its pictures: <build>/test-pictures/name
//   MatchesGolden(raster, n, why)   compares with tests/golden/<n>.png, keeping the pictures as
//                                   tests/golden/<n>.actual.png and .diff.png on a mismatch (and
//                                   removing stale ones on a match). UEGO_UPDATE_GOLDEN=1 rewrites
//                                   the golden.
//   MatchesGoldenPng(png, n, why)   a PNG of any size (a fuel table's heat map) against
//                                   tests/golden/<n>.png pixel by pixel, keeping it as
//                                   tests/golden/<n>.actual.png on a mismatch; UEGO_UPDATE_GOLDEN=1
//                                   rewrites the golden
//   RasterChecksum(raster)          64-bit FNV-1a of the colour numbers and the background
//   MatchesGoldenText(text, n, why) the same for tests/golden/<n> holding text: why names the
//                                   first line that differs, and <n>.actual holds the text
//   MatchesTextFile(text, path, why)   the same for an expected text at any path
//   UpdatingGoldens()               UEGO_UPDATE_GOLDEN=1 is set
//   GoldenPath(name)                tests/golden/<name> in the source tree
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Rgb {
    uint8_t r, g, b;
};

struct Area {
    int x1, y1, x2, y2;
};

inline constexpr Area kWholeScreen = {0, 0, kScreenWidth - 1, kScreenHeight - 1};

struct PictureCheck {
    std::vector<Area> within = {kWholeScreen};
    std::vector<Area> except = {};
    // Also the colour numbers, not only their looks: for two pictures drawn in memory, where a
    // pixel of colour 0 and one of the background's colour are not the same drawing.
    bool numbers = false;
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row after row
};

struct Placement {
    int scale = 1, left = 0, top = 0;
};

Rgb ShownRgb(const ScreenRaster& raster, int x, int y);
std::string PictureDifference(const ScreenRaster& actual, const ScreenRaster& expected, const PictureCheck& check = {},
                              const std::string& keep = "");
bool WriteRasterPng(const ScreenRaster& raster, const std::string& path);
bool ReadRasterPng(const std::string& path, ScreenRaster* raster);
bool ReadScreenshotPng(const std::string& path, Screenshot* shot);
bool WriteScreenshotPng(const Screenshot& shot, const std::string& path);
std::string PlacedPictureDifference(const Screenshot& shot, const ScreenRaster& expected, const Placement& placement,
                                    const PictureCheck& check = {});
std::string ShotDifference(const Screenshot& seen, const Screenshot& want, const std::vector<Area>& skip);
bool FindPicture(const Screenshot& shot, const ScreenRaster& expected, const PictureCheck& check, Placement* placement);
std::string KeepStem(const std::string& name);
bool MatchesGolden(const ScreenRaster& raster, const std::string& name, std::string* why);
bool MatchesGoldenPng(const std::string& png, const std::string& name, std::string* why);
uint64_t RasterChecksum(const ScreenRaster& raster);
bool MatchesGoldenText(const std::string& text, const std::string& name, std::string* why);
bool MatchesTextFile(const std::string& text, const std::string& path, std::string* why);
bool UpdatingGoldens();
std::string GoldenPath(const std::string& name);
