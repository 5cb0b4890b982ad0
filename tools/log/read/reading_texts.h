// The numbers of a frame in the form the display shows them, made by the display's own rules.
//
//   ReadingTexts()       the texts for every air-fuel and supply byte, made once
//   afr[b], lambda[b]    the readout of air-fuel byte b: "14.7", "1.00" (limited as the readout
//                        limits them: 10.0..22.0, 0.68..1.49)
//   afr_tenths[b], lambda_hundredths[b]   the same as whole numbers
//   supply[raw], supply_tenths[raw]       the supply voltage: "12.5", 125
//   kNoAfrText, kNoLambdaText   what the viewer logs hold while the sensor warms up (and merge
//                        offline too): "0.0", "0.00", where the display shows no mixture
//   TimeText(us)         seconds with three decimals, rounded to the nearest millisecond
//   WallClockText(c, us, utc)  the time us on the recording machine's wall clock set as c says
//                        (the steady clock ran on from c.at_us), ISO 8601 with milliseconds: its
//                        local time with the UTC offset to the nearest minute, the time given in
//                        that offset; or, with utc, the time in UTC ending in Z. "" for a time
//                        outside the years 1 to 9999 (a damaged clock), which ISO 8601's four
//                        digits of year cannot say
//   HeaderClock(h)       the setting the header gives: its start time at 0
//   ClockWasSet(v)       the capture says its wall clock was set while recording
#pragma once

#include <cstdint>
#include <string>

#include "capture/capture_format.h"
#include "capture/capture_reader.h"

struct FrameTexts {
    std::string afr[256];
    std::string lambda[256];
    std::string supply[256];
    int afr_tenths[256];
    int lambda_hundredths[256];
    int supply_tenths[256];
};

inline const std::string kNoAfrText = "0.0", kNoLambdaText = "0.00";

const FrameTexts& ReadingTexts();
std::string TimeText(int64_t time_us);
std::string WallClockText(const CaptureClock& clock, int64_t time_us, bool utc = false);
CaptureClock HeaderClock(const CaptureHeader& header);
bool ClockWasSet(const CaptureView& v);
