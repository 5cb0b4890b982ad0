// A capture file read a window at a time, so that a reader's memory does not grow with the file.
//
//   OpenCaptureForReading(path, size, error)  the one way a capture is opened: a regular file,
//                                       its descriptor and size; -1 with a one-line reason (no
//                                       file name) for a missing path, a directory, a device or
//                                       FIFO (never waited for), a file larger than size_t holds
//   OpenCaptureInput(path, in, error)   opens it so for reading a window at a time; false with
//                                       that reason
//   CaptureWindow(in, pos, want, got)   the file's bytes from pos: got is min(want, size - pos),
//                                       fewer only when the file shrank; nullptr after a read
//                                       error (in.error says which). Valid until the next call
//   ZerosFrom(in, pos)                  every byte from pos to the end is zero (holes of a
//                                       sparse file are skipped, not read)
//   CloseCaptureInput(in)               closes the file
// The size is taken once, at opening: what a recorder appends later is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CaptureInput {
    int fd = -1;
    size_t size = 0;
    std::vector<uint8_t> buffer;  // the bytes at [at, at + have)
    size_t at = 0, have = 0;
    int error = 0;  // errno of the first failed read
};

int OpenCaptureForReading(const std::string& path, size_t& size, std::string& error);
bool OpenCaptureInput(const std::string& path, CaptureInput& in, std::string& error);
const uint8_t* CaptureWindow(CaptureInput& in, size_t pos, size_t want, size_t& got);
bool ZerosFrom(CaptureInput& in, size_t pos);
void CloseCaptureInput(CaptureInput& in);
