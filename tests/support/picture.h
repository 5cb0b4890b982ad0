// Pictures of the raster, for tests and for a person to look at.
//
//   PcColour(c)                     the RGB of PC colour c (0..15)
//   WriteRasterPng(raster, path)    the raster as a 640 x 480 RGB PNG, colour 0 in its background look
//   ReadRasterPng(path, raster)     reads such a PNG back into colour numbers; false when it cannot
//   FirstDifference(a, b)           "" when the pictures look the same, else where and how they differ
//   GoldenPath(name)                tests/golden/<name>.png in the source tree
//   MatchesGolden(raster, n, why)   compares with tests/golden/<n>.png; on a mismatch writes the
//                                   actual picture beside it as <n>.actual.png and gives the first
//                                   differing pixel in why. UEGO_UPDATE_GOLDEN=1 rewrites the golden.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct Rgb {
    uint8_t r, g, b;
};

Rgb PcColour(int colour);
bool WriteRasterPng(const ScreenRaster& raster, const std::string& path);
bool ReadRasterPng(const std::string& path, ScreenRaster* raster);
std::string FirstDifference(const ScreenRaster& a, const ScreenRaster& b);
std::string GoldenPath(const std::string& name);
bool MatchesGolden(const ScreenRaster& raster, const std::string& name, std::string* why);
