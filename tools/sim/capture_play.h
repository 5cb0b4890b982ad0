// A capture played with its recorded timing. The bytes of each record are due at the record's
// time, counted from the first record of bytes, so every silence of the recording (a lost line
// included) comes back as long as it was. With loop, the capture starts again after its last
// record, one byte time (1/960 s) per byte of that record later. Pure: no clock, no device.
//
//   StartCapturePlay(p, file, loop, error)  p plays file, which starts with the capture magic;
//                                           false with the reader's reason when it cannot be
//                                           read; p.view.warning says what the reader left out
//   StartCapturePlayFile(p, path, loop, error)  the same, read from its file a window at a
//                                           time, so memory does not grow with the capture
//   FileIsCapture(path)                     the file at path starts with the capture magic
//   TakeDueCaptureBytes(p, elapsed_ns, out) the bytes due once elapsed_ns have passed, in
//                                           order; those more than kLateNs behind are passed
//                                           over, not sent (the simulator was stopped)
//   NextCaptureWakeNs(p, elapsed_ns)        the next batch time, or sooner the exact time of a
//                                           record next to a silence of a batch or more, so that
//                                           the silences keep their length to the millisecond
//   CaptureHasBytes(p)                      the capture holds at least one byte to send
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_reader.h"

struct CapturePlay {
    std::vector<uint8_t> file;  // the view reads it, or input: a CapturePlay is never copied
    CaptureInput input;
    CaptureView view;
    bool loop = false;
    int64_t first_us = 0;   // time of the first record of bytes
    int64_t period_ns = 0;  // of one round, with loop
    CaptureCursor cursor;   // just after next
    uint64_t round = 0;     // of next
    bool has_next = false;
    CaptureRecord next;               // the next record of bytes to send
    std::vector<uint8_t> next_bytes;  // its bytes, which a look ahead in the file may move
    int64_t last_ns = 0;              // play time of the record sent before next
};

bool StartCapturePlay(CapturePlay& p, std::vector<uint8_t> file, bool loop, std::string& error);
bool StartCapturePlayFile(CapturePlay& p, const std::string& path, bool loop, std::string& error);
bool FileIsCapture(const std::string& path);
void TakeDueCaptureBytes(CapturePlay& p, int64_t elapsed_ns, std::vector<uint8_t>& out);
int64_t NextCaptureWakeNs(const CapturePlay& p, int64_t elapsed_ns);
bool CaptureHasBytes(const CapturePlay& p);
