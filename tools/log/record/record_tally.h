// What the recorder tells the user about a recording while it runs and at its end: bytes,
// the frames the display would accept (split by the receiver's own rules) and the latest
// air-fuel reading as the readout shows it.
//
//   TallyBytes(t, at_us, bytes, n)  counts bytes that arrived at at_us (the run's own time, one
//                               clock across every drive) and keeps them for SplitTally
//   TallyCut(t)                 the line went away (or came back): a frame it was in the middle
//                               of is cut there. A silence past kFrameGapUs cuts it too, as the
//                               readers of the capture cut it, so that the count agrees with theirs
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
    SensorFrame latest = {};       // the latest accepted frame
    std::vector<uint8_t> unsplit;  // counted in bytes, not yet split into frames
    std::vector<size_t> cuts;      // where in unsplit an open frame is cut, in order
    int64_t last_byte_us = -1;
};

void TallyBytes(RecordTally& t, int64_t at_us, const uint8_t* bytes, size_t n);
void TallyCut(RecordTally& t);
void SplitTally(RecordTally& t);
std::string ElapsedText(int64_t seconds);
std::string ReadingText(const RecordTally& t);
std::string StatusText(const RecordTally& t, int64_t seconds, const std::string& line);
