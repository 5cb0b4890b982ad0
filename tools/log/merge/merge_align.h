// Where an ECU log's rows fall on a capture's clock.
//
//   Alignment                  ECU time e (seconds since the log's first row) is capture time
//                              e + offset_s; the probe sees that moment's exhaust lag_s later
//   CaptureUs(a, e)            the capture time (us) whose reading goes with ECU time e
//   WallOffset(log, c, s)      the offset from both logs' wall-clock starts, the capture's on its
//                              clock as last set (c: CaptureView::last_clock); false when the ECU
//                              log has none
//   RowSpacing(log)            the ECU's usual time between rows (the median), seconds
//   FirstTimeJump(log)         the first row whose time goes back or on by more than kJumpS (and
//                              100 usual steps), and how many such rows there are
//   FindOffset(log, ref, track, centre, search, lag, found)   the offset within centre +-search
//                              at which our air-fuel ratio and the field ref rise and fall
//                              together (or against each other) best, by cross-correlation on a
//                              grid of the ECU's row spacing (a tenth of a second at least), then
//                              at the rows' own times around it; both sides compared as means
//                              over a second (less where the logs meet for under 100 s).
//                              found.peak is the correlation's size on the grid, found.next_best
//                              that of another offset: beyond the peak's own width (the lags
//                              around it where it stays above half its size), the highest within
//                              that width around it; and where it is. too_wide when the grid the
//                              search needs would exceed
//                              kMaxCells or the work kMaxWork. A row's value holds until the
//                              next row but not across a step longer than 10 usual steps (and a
//                              second): the log has a gap there
//   Distinct(found)            the peak stands out enough to be trusted: at least 0.5, and the
//                              next best at most 0.8 of it
// One offset for the whole log: a capture whose wall clock jumped would make CaptureUs piecewise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/capture_format.h"
#include "log/merge/ecu_log.h"
#include "log/merge/merge_readings.h"

struct Alignment {
    double offset_s = 0;
    double lag_s = 0;
};

struct FoundOffset {
    double offset_s = 0;
    double peak = 0, next_best = 0;
    double next_offset_s = 0;  // where the next best is
    int64_t pairs = 0;         // rows compared at the peak
    bool too_wide = false;
};

struct TimeJump {
    size_t row = 0;  // the row whose time jumps (0: none)
    double step_s = 0;
    int count = 0;
};

inline constexpr double kJumpS = 60;
// 4 million cells (over 4 days at a tenth of a second) of the grid, some 200 MB with the lags at
// most; comparisons of all lags.
inline constexpr double kMaxCells = 1 << 22;
inline constexpr double kMaxWork = 1e10;

int64_t CaptureUs(const Alignment& a, double ecu_s);
bool WallOffset(const EcuLog& log, const CaptureClock& clock, double& offset_s);
double RowSpacing(const EcuLog& log);
TimeJump FirstTimeJump(const EcuLog& log);
void FindOffset(const EcuLog& log, int ref, const ReadingTrack& track, double centre_s, double search_s, double lag_s,
                FoundOffset& found);
bool Distinct(const FoundOffset& found);
