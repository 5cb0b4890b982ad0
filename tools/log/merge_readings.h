// The display's reading at any moment of a capture, for the rows of another log.
//
//   MakeReadingTrack(d, track)     the accepted frames and offline spans of a decoded capture
//   AppendReadingTrack(d, shift, track)  a later capture's added, its times moved on by shift_us
//                                  (its start on the first one's clock, at or after the track's
//                                  end): offline from the track's end to its first reading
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

#include "capture_frames.h"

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

void MakeReadingTrack(const DecodedCapture& d, ReadingTrack& track);
void AppendReadingTrack(const DecodedCapture& d, int64_t shift_us, ReadingTrack& track);
WidebandReading ReadingAt(const ReadingTrack& track, int64_t capture_us);
const std::string& AfrText(const WidebandReading& r);
const std::string& LambdaText(const WidebandReading& r);
const std::string& VoltsText(const WidebandReading& r);
