// The picture of a whole drive: the mixture over time on a labelled grid, warm-up and offline
// spans shaded and named, the supply voltage as a smaller trace below, in the display's colours
// and its 8 x 8 font.
//
//   RenderPlot(d, o)     a canvas o.width pixels wide (kPlotHeight high) showing o.from_us to
//                        o.to_us of capture d; air-fuel ratio 10..22, or lambda with o.lambda
//   kPlotMinWidth/MaxWidth   the widths it accepts
// Each pixel column shows the range of the readouts that fell in it, joined to its neighbours,
// so no spike of a single frame is lost however long the drive.
#pragma once

#include <cstdint>

#include "canvas.h"
#include "capture_frames.h"

inline constexpr int kPlotHeight = 480;
inline constexpr int kPlotMinWidth = 320;
inline constexpr int kPlotMaxWidth = 16384;
inline constexpr int kPlotDefaultWidth = 1280;

struct PlotOptions {
    bool lambda = false;
    int64_t from_us = 0;
    int64_t to_us = 0;
    int width = kPlotDefaultWidth;
};

Canvas RenderPlot(const DecodedCapture& d, const PlotOptions& o);
