// Comparing parts of a screenshot with the picture the simulated machine draws.
//
//   Area                       a rectangle of the 640 x 480 screen, corners included
//   ScreenCheck                what a screenshot must show: the expected picture within some
//                              areas, leaving others out
//   Difference(seen, check)    "" when the screenshot shows the expected colours everywhere the
//                              check looks; else the first pixel that differs and both colours
//
// Colours are compared as shown (colour 0 takes the look of the background), so a black pixel
// never passes for blue.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/picture.h"

struct Area {
    int x1, y1, x2, y2;
};

inline constexpr Area kWholeScreen = {0, 0, kScreenWidth - 1, kScreenHeight - 1};
inline constexpr Area kLinkStatus = {550, 16, 610, 32};      // " UEGO" over "OFFLINE"
inline constexpr Area kSupplyVolts = {590, 447, 629, 454};   // the text after "SUPPLY VOLTS="
// The chart trace moves on with every online pass and is wiped by a change of units, so the
// part of the band it may have reached is left out of whole-screen checks.
inline constexpr Area kChartBand = {61, 158, 599, 442};
// After a few online passes from the start, the first segments are the same on any run.
inline constexpr Area kChartPastFirstSegments = {76, 158, 599, 442};

struct ScreenCheck {
    std::string what;               // names the state in messages and the kept pictures
    const ScreenRaster* expected;
    std::vector<Area> within = {kWholeScreen};
    std::vector<Area> except = {};
};

namespace screen_check_detail {

inline Rgb ShownColour(const ScreenRaster& r, int x, int y) {
    const int c = r.pixel[y][x] & 15;
    return PcColour(c == 0 ? r.background : c);
}

inline bool Inside(const Area& a, int x, int y) { return x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2; }

}  // namespace screen_check_detail

inline std::string Difference(const ScreenRaster& seen, const ScreenCheck& check) {
    using namespace screen_check_detail;
    for (const Area& a : check.within) {
        for (int y = a.y1; y <= a.y2; ++y) {
            for (int x = a.x1; x <= a.x2; ++x) {
                bool left_out = false;
                for (const Area& e : check.except) left_out = left_out || Inside(e, x, y);
                if (left_out) continue;
                const Rgb s = ShownColour(seen, x, y), e = ShownColour(*check.expected, x, y);
                if (s.r == e.r && s.g == e.g && s.b == e.b) continue;
                char text[160];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %d,%d,%d where %s has %d,%d,%d", x, y, s.r, s.g,
                              s.b, check.what.c_str(), e.r, e.g, e.b);
                return text;
            }
        }
    }
    return "";
}
