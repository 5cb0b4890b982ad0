// What the recorder tells the user about a recording while it runs and at its end: bytes,
// the frames the display would accept (split by the receiver's own rules) and the latest
// air-fuel reading as the readout shows it.
//
//   TallyBytes(t, bytes, n)     counts bytes that arrived and keeps them for SplitTally
//   SplitTally(t)               splits the bytes kept into frames; the texts below and
//                               t.frames count what was split. Once a second is enough: a
//                               wake for a few bytes then never goes through the receiver
//   ElapsedText(seconds)        "M:SS", or "H:MM:SS" from an hour on
//   ReadingText(t)              the latest frame as the readout shows it ("AFR 14.7"), or
//                               "warming up", or "no frame yet"
//   StatusText(t, seconds, line)  the one status line: elapsed, bytes, frames, reading, line
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/frame_stream.h"

struct RecordTally {
    uint64_t bytes = 0;
    uint64_t frames = 0;  // accepted
    FrameStream stream = {};
    SensorFrame latest = {};  // the latest accepted frame
    std::vector<uint8_t> unsplit;  // counted in bytes, not yet split into frames
};

void TallyBytes(RecordTally& t, const uint8_t* bytes, size_t n);
void SplitTally(RecordTally& t);
std::string ElapsedText(int64_t seconds);
std::string ReadingText(const RecordTally& t);
std::string StatusText(const RecordTally& t, int64_t seconds, const std::string& line);
