// Encoding a capture into memory; the caller decides when the bytes go to a file.
//
//   StartCaptureEncoder(e, header)     e.out holds the encoded header; the records follow
//   EncodeBytes(e, time_us, data, n)   bytes that arrived at time_us, as few records as fit
//   EncodeEvent(e, time_us, event)     a line event
//   EncodeClock(e, time_us, wall_unix_us, utc_offset_s)
//                                      the wall clock set anew: what it read at time_us
//   EncodeCheckpoint(e, time_us)       a checkpoint: the CRC-32 of everything since the last one;
//                                      what a reader trusts ends at the last one it can check
//   ClearCaptureOutput(e)              empties e.out, keeping the CRC of what it held
// Times are microseconds since the start; one earlier than the last record's is taken as the
// last record's, so the times in the file never go backwards. The caller takes the bytes from
// e.out whenever it likes, and clears it with ClearCaptureOutput (never e.out.clear()): the
// records' CRC is taken when they leave e.out or at the checkpoint, not record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/capture_format.h"

struct CaptureEncoder {
    std::vector<uint8_t> out;
    int64_t time_us = 0;    // of the last record
    uint32_t crc = 0;       // of the records since the last checkpoint that have left out
    size_t records_at = 0;  // where in out the records not yet in crc begin
};

void StartCaptureEncoder(CaptureEncoder& e, const CaptureHeader& header);
void EncodeBytes(CaptureEncoder& e, int64_t time_us, const uint8_t* data, size_t n);
void EncodeEvent(CaptureEncoder& e, int64_t time_us, LineEvent event);
void EncodeClock(CaptureEncoder& e, int64_t time_us, int64_t wall_unix_us, int32_t utc_offset_s);
void EncodeCheckpoint(CaptureEncoder& e, int64_t time_us);
void ClearCaptureOutput(CaptureEncoder& e);
