// Reading a capture, held whole in memory or read from its file a window at a time, without
// ever reading outside it.
//
//   IsCapture(data, size)              the bytes start with the capture magic
//   OpenCapture(data, size, v, error)  checks the header and finds how far the records can be
//                                      trusted; false with a one-line reason (no file name) for
//                                      a file of another kind, an unknown version, a damaged
//                                      header. A torn or damaged end is no failure: it is left
//                                      out, and v.warning says where and how much
//   OpenCaptureFile(in, v, error)      the same for a file opened with OpenCaptureInput, read
//                                      in windows (memory does not grow with the file); a
//                                      read error is a failure with its reason
//   OpenCapturePath(path, in, v, error)  OpenCaptureInput then OpenCaptureFile: the file at path
//                                      opened and checked; false with either's reason
//   NextCaptureRecord(v, cursor, r)    the next record in r; false at the end. A cursor starts
//                                      zeroed (CaptureCursor{}) and may be copied to look ahead.
//                                      From a file, r.bytes lasts until the next call
//   CaptureReadError(v)                "" or why reading the file failed after it was opened
//                                      (NextCaptureRecord then ended early)
// Trusted: every record up to the last checkpoint whose CRC-32 matches; after it, the records
// that parse whole, ending before any run of zero bytes that reaches the end of the file (what a
// power cut leaves on some file systems). A checkpoint that does not match ends the trusted part.
// So does a record dated more than kCaptureMaxTimeUs after the start: such a time is damage; and
// any record after an Ended event but the one checkpoint right after it (a recorder's last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/capture_format.h"
#include "capture/capture_input.h"

struct CaptureView {
    const uint8_t* data = nullptr;  // the capture in memory, or
    CaptureInput* input = nullptr;  // its file, read a window at a time
    size_t size = 0;
    CaptureHeader header;
    size_t header_length = 0;
    size_t records_end = 0;   // the trusted records lie in [header_length, records_end)
    size_t checked_end = 0;   // the end of the last matching checkpoint (header_length if none)
    bool ended = false;       // the recording ended normally (an Ended event is trusted)
    int64_t end_time_us = 0;  // of the last trusted record
    CaptureClock last_clock;  // the wall clock as it was last set: the last trusted clock record, else the header's
    std::string warning;      // empty, or what was left out: offset, bytes and why
};

struct CaptureCursor {
    size_t pos = 0;  // 0: at the first record
    int64_t time_us = 0;
};

bool IsCapture(const uint8_t* data, size_t size);
bool OpenCapture(const uint8_t* data, size_t size, CaptureView& v, std::string& error);
bool OpenCaptureFile(CaptureInput& in, CaptureView& v, std::string& error);
bool OpenCapturePath(const std::string& path, CaptureInput& in, CaptureView& v, std::string& error);
bool NextCaptureRecord(const CaptureView& v, CaptureCursor& cursor, CaptureRecord& r);
std::string CaptureReadError(const CaptureView& v);
