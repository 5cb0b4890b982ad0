// What a screenshot of the real program must show, compared with the picture the simulated
// machine draws (by support/picture.h's one comparison, colours by look).
//
//   ScreenCheck                what a screenshot must show: the expected picture within some
//                              areas, leaving others out
//   kLinkStatus, kSupplyVolts, kChartBand, kChartPastFirstSegments   areas of the screen
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/picture.h"

inline constexpr Area kLinkStatus = {550, 16, 610, 32};     // " UEGO" over "OFFLINE"
inline constexpr Area kSupplyVolts = {590, 447, 629, 454};  // the text after "SUPPLY VOLTS="
// The chart trace moves on with every online pass and is wiped by a change of units, so the
// part of the band it may have reached is left out of whole-screen checks.
inline constexpr Area kChartBand = {61, 158, 599, 442};
// After a few online passes from the start, the first segments are the same on any run.
inline constexpr Area kChartPastFirstSegments = {76, 158, 599, 442};

struct ScreenCheck {
    std::string what;  // names the state in messages and the kept pictures
    const ScreenRaster* expected;
    std::vector<Area> within = {kWholeScreen};
    std::vector<Area> except = {};
};
