// A capture read back as the display's receiver would have judged it.
//
//   OpenDecodedInput(path, in, problem)   opens the file and checks how far it can be trusted
//                                         (in.view: header, end, warning); false with the reason
//                                         (no file name) for a missing, unreadable or foreign
//                                         file. Nothing of the file is held but a window
//   WalkDecodedCapture(in, sink, problem) splits the trusted bytes into frames with the
//                                         receiver's own test and hands each row and span to
//                                         sink, in time order, as it is found; in.byte_count
//                                         then says how many bytes there were. False when the
//                                         sink said stop, or reading failed (problem says why).
//                                         in.clock follows the capture's clock records, so a
//                                         sink can read the setting of the moment it is given
//   LoadDecodedCapture(path, d, problem)  all of the above gathered in memory (d.rows, spans):
//                                         for small captures and tests
//   kFrameGapUs                           a pause inside a frame longer than this cuts the frame
//                                         there, whatever ends the pause (a byte, an event, the
//                                         end): the display's read would have timed out
// Each row is one thing that happened on the line, in time order: an accepted or refused frame
// (at the arrival of its last byte), a byte outside any frame, a frame cut short, a line event.
// Offline spans begin kFrameGapUs into a silence (when the display's read gives up) and end with
// the next byte, the silence before the first byte counted from the line's first opening; a
// warm-up frame counts until the next accepted frame, or the gap at most. A span reaches the
// sink once whole, which may be after rows of later times; rows never do. A row is handed on
// before the record after it is taken, so in.clock is the setting of its moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_format.h"
#include "capture/capture_reader.h"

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

// Where the walk hands what it finds; row returns false to stop it (a write failed).
struct FrameSink {
    void* context = nullptr;
    bool (*row)(void* context, const DecodedRow& row) = nullptr;
    void (*offline)(void* context, const TimeSpan& span) = nullptr;
    void (*warmup)(void* context, const TimeSpan& span) = nullptr;
};

// An open capture: never copied (the view reads through the input).
struct DecodedInput {
    CaptureInput input;
    CaptureView view;        // header, end_time_us (the end of the last record), ended, warning
    int64_t byte_count = 0;  // after a walk
    CaptureClock clock;      // during a walk: the wall clock's setting as recorded by then
    DecodedInput() = default;
    DecodedInput(const DecodedInput&) = delete;
    DecodedInput& operator=(const DecodedInput&) = delete;
    ~DecodedInput() { CloseCaptureInput(input); }
};

struct DecodedCapture {
    CaptureHeader header;
    CaptureClock last_clock;  // the wall clock as last set while recording (CaptureView's)
    int64_t end_us = 0;       // of the last record
    bool ended = false;       // the recording ended normally
    std::string warning;      // what was left out of a torn or damaged end
    std::vector<DecodedRow> rows;
    int64_t byte_count = 0;
    std::vector<TimeSpan> offline;  // where the display showed OFFLINE: silences past the gap
    std::vector<TimeSpan> warmup;   // where the sensor said it was warming up
};

extern const int64_t kFrameGapUs;

bool OpenDecodedInput(const std::string& path, DecodedInput& in, std::string& problem);
bool WalkDecodedCapture(DecodedInput& in, const FrameSink& sink, std::string& problem);
bool LoadDecodedCapture(const std::string& path, DecodedCapture& d, std::string& problem);
const char* RowStatusName(const DecodedRow& row);
