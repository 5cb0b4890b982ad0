// The display's reading at any moment of a capture, for the rows of another log.
//
//   StartTrackPart(track, shift, part)   a capture's readings to come, added to the track with
//                                  their times moved on by shift_us (a later capture's start on
//                                  the first one's clock, at or after the track's end); TrackRow
//                                  and TrackOffline with each row and span as a walk finds them,
//                                  EndTrackPart with the capture's end. A later capture is offline
//                                  from the track's end to its first reading
//   ReadingAt(track, us)           what the display showed at capture time us: the last frame it
//                                  accepted at or before it; offline before the first reading, in
//                                  an offline span and outside the capture
//   ReadingTexts of a reading      AfrText, LambdaText, VoltsText: the display's own texts, "0.0"
//                                  ("0.00") while warming up or offline, as decode's viewer logs
// Air-fuel and lambda are 0 while the sensor warms up or the display is offline; the supply is
// the frame's while warming up and 0 offline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/read/capture_frames.h"

struct ReadingTrack {
    std::vector<int64_t> times_us;  // of the accepted frames
    std::vector<uint8_t> afr, supply;
    std::vector<TimeSpan> offline;
    int64_t end_us = 0;
};

struct WidebandReading {
    int afr_tenths, lambda_hundredths, volts_tenths;
    bool warmup, offline;
    uint8_t afr, supply;  // the frame's bytes (when not offline)
};

struct TrackPart {
    ReadingTrack* track;
    int64_t shift_us, before_end_us;
    bool later, seen;  // seen: its first reading, or it is the first capture
    std::vector<TimeSpan> pending;
};

void StartTrackPart(ReadingTrack& track, int64_t shift_us, TrackPart& part);
void TrackRow(TrackPart& part, const DecodedRow& row);
void TrackOffline(TrackPart& part, const TimeSpan& span);
void EndTrackPart(TrackPart& part, int64_t end_us);
WidebandReading ReadingAt(const ReadingTrack& track, int64_t capture_us);
const std::string& AfrText(const WidebandReading& r);
const std::string& LambdaText(const WidebandReading& r);
const std::string& VoltsText(const WidebandReading& r);
