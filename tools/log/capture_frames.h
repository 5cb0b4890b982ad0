// A capture read back as the display's receiver would have judged it.
//
//   LoadDecodedCapture(path, d, problem)  reads the file, and splits its bytes into frames with
//                                         the receiver's own test; false with the reason (no
//                                         file name) for a missing, unreadable or foreign file.
//                                         A torn end is left out, d.warning says so.
//   kFrameGapUs                           a pause inside a frame longer than this cuts the frame:
//                                         the display's read would have timed out there
// Each row is one thing that happened on the line, in time order: an accepted or refused frame
// (at the arrival of its last byte), a byte outside any frame, a frame cut short, a line event.
// Offline spans begin kFrameGapUs into a silence (when the display's read gives up) and end with
// the next byte; a warm-up frame counts until the next accepted frame, or the gap at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_format.h"

enum class RowStatus : uint8_t { kOk, kRefused, kGarbage, kCut, kEvent };

struct DecodedRow {
    int64_t time_us;
    RowStatus status;
    LineEvent event;   // kEvent
    uint8_t size;      // bytes held: 4 for a frame, 1 for garbage, 1..3 for a cut frame
    uint8_t bytes[4];  // as on the wire: start byte, air-fuel, supply, checksum
};

struct TimeSpan {
    int64_t from_us, to_us;
};

struct DecodedCapture {
    CaptureHeader header;
    int64_t end_us = 0;   // of the last record
    bool ended = false;   // the recording ended normally
    std::string warning;  // what was left out of a torn or damaged end
    std::vector<DecodedRow> rows;
    int64_t byte_count = 0;
    std::vector<TimeSpan> offline;  // where the display showed OFFLINE: silences past the gap
    std::vector<TimeSpan> warmup;   // where the sensor said it was warming up
};

extern const int64_t kFrameGapUs;

bool LoadDecodedCapture(const std::string& path, DecodedCapture& d, std::string& problem);
const char* RowStatusName(const DecodedRow& row);
