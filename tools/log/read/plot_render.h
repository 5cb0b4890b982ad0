// The picture of a whole drive: the mixture over time on a labelled grid, warm-up and offline
// spans shaded and named, the supply voltage as a smaller trace below, in the display's colours
// and its 8 x 8 font.
//
//   StartPlot(p, header, o)   a plot o.width pixels wide (kPlotHeight high) of o.from_us to
//                        o.to_us of the capture with that header; air-fuel ratio 10..22, or
//                        lambda with o.lambda
//   PlotSink(p)          where a capture's walk hands its rows and spans (capture_frames.h)
//   FinishPlot(p)        the picture, drawn from what the walk handed over
//   kPlotMinWidth/MaxWidth   the widths it accepts
// What is kept while the capture is read is a few numbers per pixel column, whatever its size.
// With o.overlay, a channel of another log is drawn over the mixture in its own colour, scaled
// to its own lowest and highest value in the window, which a label at the top right gives.
// Each pixel column shows the range of the readouts that fell in it, joined to its neighbours,
// so no spike of a single frame is lost however long the drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/common/canvas.h"
#include "log/read/capture_frames.h"

inline constexpr int kPlotHeight = 480;
inline constexpr int kPlotMinWidth = 320;
inline constexpr int kPlotMaxWidth = 16384;
inline constexpr int kPlotDefaultWidth = 1280;

struct OverlayPoint {
    int64_t time_us;  // on the capture's clock
    double value;
};

struct PlotOptions {
    bool lambda = false;
    int64_t from_us = 0;
    int64_t to_us = 0;
    int width = kPlotDefaultWidth;
    const std::vector<OverlayPoint>* overlay = nullptr;  // in time order
    std::string overlay_name;
};

struct PlotColumn {
    int low = 0, high = 0, first = 0, last = 0;
    int supply_low = 0, supply_high = 0, supply_first = 0, supply_last = 0;
    int64_t first_us = 0, last_us = 0;
    bool any = false;
    bool warmup = false, offline = false;  // shaded
};

struct Plot {
    PlotOptions o;
    const CaptureHeader* header = nullptr;
    CaptureClock clock;  // the title's time: on the clock as last set (the header's by default)
    std::vector<PlotColumn> columns;
    std::vector<int> warmup_labels, offline_labels;  // where a span's name fits: its first x
};

void StartPlot(Plot& p, const CaptureHeader& header, const PlotOptions& o);
FrameSink PlotSink(Plot& p);
Canvas FinishPlot(Plot& p);
