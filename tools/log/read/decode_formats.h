// The rows of a decoded capture written out for people and for the tuning world's log viewers,
// one row at a time as the capture is read.
//
//   StartDecodeOutput(w, out, header)  writes the head: "time_s,afr,lambda,supply_v,warmup"
//                                (csv); quoted information lines, a row of names, a row of units
//                                (msl); the binary log "MLVLG" version 1's header (mlg)
//   DecodeRow(w, row)            one row. csv: one per accepted frame, afr and lambda empty while
//                                the sensor warms up; w.all: also refused frames, garbage bytes,
//                                cut frames and line events, with "status" and "bytes" (hex)
//                                columns; w.clock other than kStart: a "time" column of ISO 8601
//                                times in place of seconds (DecodeClock), empty for a time outside
//                                the years 1 to 9999 (w.timeless counts them). msl, mlg: accepted
//                                frames only
//   FinishDecodeOutput(w)        flushes; false when any write failed
// In the two viewer formats a warming sensor reads 0.0 (0.00), as the display's digits do, with
// Warmup 1. The header's texts go into the information lines as printable text.
#pragma once

#include <cstdio>
#include <string>

#include "log/common/buffered_out.h"
#include "log/common/log_format.h"
#include "log/read/capture_frames.h"

// The times of the rows: seconds since the start; the recording machine's local time on its
// wall clock as last set (the whole capture placed on it: *placed), or in UTC; or as that clock
// read at each moment (*recorded, which the walk keeps up to date).
enum class DecodeClock { kStart, kWall, kUtc, kRecorded };

struct DecodeWriter {
    LogFormat format = LogFormat::kCsv;
    bool all = false;
    DecodeClock clock = DecodeClock::kStart;
    const CaptureClock* placed = nullptr;    // nullptr: the header's start time
    const CaptureClock* recorded = nullptr;  // nullptr: the placed one
    // Kept by the writer.
    CaptureClock header_clock;
    const CaptureHeader* header = nullptr;
    BufferedOut out;
    uint8_t counter = 0;   // mlg: each record's
    int64_t timeless = 0;  // rows whose time the clock puts outside the years 1 to 9999
};

bool StartDecodeOutput(DecodeWriter& w, FILE* out, const CaptureHeader& header);
bool DecodeRow(DecodeWriter& w, const DecodedRow& row);
bool FinishDecodeOutput(DecodeWriter& w);
