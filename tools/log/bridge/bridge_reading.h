// The reading the display shows, followed live from the bytes of the line, for the bridge's
// outputs: frames taken by the receiver's own rules (frame_stream.h), the last accepted one
// kept, offline once the line has been silent for the display's byte time-out, the numbers by
// the display's own conversion (reading.h).
//
//   HearBridgeByte(l, byte, at_ns)  one byte that arrived at at_ns; true when it completed an
//                                   accepted frame. A frame begun before a silence longer
//                                   than the time-out is cut, as the readers of captures cut it
//   CutBridgeFrame(l)               the line went away or came back: a frame begun is dropped
//   BridgeReadingAt(l, now_ns)      what the display shows at now_ns (see BridgeReading)
//   BridgeOfflineAtNs(l)            when the reading goes offline if no byte comes meanwhile;
//                                   kBridgeNever while it already is
//
// Lambda here is the clamped ratio / 14.7 to 0.0001, rounded to the nearest: the display's
// own cut to hundredths is for its three digits, not for a receiver that takes four decimals.
#pragma once

#include <cstdint>

#include "link/frame_stream.h"

inline constexpr int64_t kBridgeNever = INT64_MAX;

struct BridgeLine {
    FrameStream stream = {};
    SensorFrame last_good = {};  // all zero until the first accepted frame
    bool any_good = false;
    bool any_byte = false;
    int64_t last_byte_ns = 0;
};

struct BridgeReading {
    bool online = false;    // a byte came within the display's time-out
    bool warming = false;   // online, and the frame shown says the sensor warms up
    bool valid = false;     // online, a frame accepted, the sensor warm: a mixture to send
    int afr_tenths = 0;     // the readout's 100..220 (0 unless valid)
    int lambda_e4 = 0;      // lambda x 10000 of that ratio (0 unless valid)
    int supply_tenths = 0;  // the frame's supply volts x 10 (0 while offline)
};

bool HearBridgeByte(BridgeLine& l, uint8_t byte, int64_t at_ns);
void CutBridgeFrame(BridgeLine& l);
BridgeReading BridgeReadingAt(const BridgeLine& l, int64_t now_ns);
int64_t BridgeOfflineAtNs(const BridgeLine& l, int64_t now_ns);
