// Where an ECU log's rows fall on a capture's clock.
//
//   Alignment                  ECU time e (seconds since the log's first row) is capture time
//                              e + offset_s; the probe sees that moment's exhaust lag_s later
//   CaptureUs(a, e)            the capture time (us) whose reading goes with ECU time e
//   WallOffset(log, c, s)      the offset from both logs' wall-clock starts, the capture's on its
//                              clock as last set (c: CaptureView::last_clock); false when the ECU
//                              log has none
//   RowSpacing(log)            the ECU's usual time between rows (the median), seconds
//   FindOffset(log, ref, track, centre, search, lag, found)   the offset within centre +-search
//                              at which our air-fuel ratio and the field ref rise and fall
//                              together (or against each other) best, by cross-correlation at
//                              the ECU's row spacing; found.peak and found.next_best are the
//                              correlation's size there and at the best lag outside that peak
//   Distinct(found)            the peak stands out enough to be trusted: at least 0.3, and the
//                              next best at most 0.8 of it
// One offset for the whole log: a capture whose wall clock jumped would make CaptureUs piecewise.
#pragma once

#include <cstdint>

#include "capture/capture_format.h"
#include "ecu_log.h"
#include "merge_readings.h"

struct Alignment {
    double offset_s = 0;
    double lag_s = 0;
};

struct FoundOffset {
    double offset_s = 0;
    double peak = 0, next_best = 0;
    int64_t pairs = 0;  // rows compared at the peak
};

int64_t CaptureUs(const Alignment& a, double ecu_s);
bool WallOffset(const EcuLog& log, const CaptureClock& clock, double& offset_s);
double RowSpacing(const EcuLog& log);
void FindOffset(const EcuLog& log, int ref, const ReadingTrack& track, double centre_s, double search_s, double lag_s,
                FoundOffset& found);
bool Distinct(const FoundOffset& found);
