// The display program itself on the simulated machine, fed a capture's bytes at their recorded
// times, and the picture it showed at a moment.
//
//   ReplayScreenAt(capture, at_us, lambda, raster)   runs the program from time 0 (the
//                            start of the recording) to at_us and gives its raster as it was at
//                            that moment; lambda: the L key pressed at the start. False when the
//                            program did not get that far (it could not open its screen)
// The bytes of each record complete at the 9600-baud pace, the last one at the record's time,
// handed to the line as the program reaches them (memory does not grow with the capture);
// a lost line is silence, which the display shows as OFFLINE after its own time-out.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/capture_reader.h"
#include "platform/platform.h"

bool ReplayScreenAt(const CaptureView& capture, int64_t at_us, bool lambda, ScreenRaster& raster);
