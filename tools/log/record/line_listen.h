// Listening to a serial line for a while and judging what arrives, by the receiver's own rules
// (frame_stream), for `uego-log doctor`.
//
//   HearByte(l, byte)            one byte that arrived
//   JudgeLine(l)                 kNothing, kNoFrames (bytes, none of them in valid frames: a
//                                wrong speed or a wrong device), kFewFrames (valid frames, but
//                                most bytes outside them: noise, or a chance frame in garbage),
//                                or kFrames
//   ListenToLine(dev, s, l, err) reads the opened device for s seconds into l; false (err says
//                                why) when it went away meanwhile
//   ReadingText(frame)           "air-fuel 14.7, supply 13.8 V" as the display shows them
#pragma once

#include <cstdint>
#include <string>

#include "link/frame_stream.h"
#include "serial/serial_device.h"

struct LineListen {
    FrameStream stream = {};
    long bytes = 0;
    long accepted = 0;        // frames the display would show
    long refused = 0;         // frames it would refuse (checksum, or the start byte as air-fuel)
    SensorFrame latest = {};  // the last accepted frame, when accepted > 0
};

enum class LineHeard { kNothing, kNoFrames, kFewFrames, kFrames };

void HearByte(LineListen& l, uint8_t byte);
LineHeard JudgeLine(const LineListen& l);
bool ListenToLine(SerialDevice& dev, double seconds, LineListen& l, std::string& error);
std::string ReadingText(const SensorFrame& frame);
