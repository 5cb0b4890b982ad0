// The frame receiver: one 4-byte frame from the sensor line per call.
//
//   ReceiveFrame()   drops what waited on the line, hunts for the start byte 0x22 (the hunt also
//                    ends on a waiting key or a time-out), always reads the three bytes after a
//                    start byte, and accepts the frame when its checksum is right and its
//                    air-fuel byte is not 0x22 (refused for that alone: a 10 ms pause). On return
//                    Frame == LastGoodFrame: the new frame, or the last accepted one.
//   FrameChecksum(f) the checksum byte that bytes 1..3 of f call for
//   FrameAccepted(f) the checksum is right and the air-fuel byte is not 0x22
//
// SensorFrame bytes are numbered 1..4 as on the wire: f[1] start, f[2] air-fuel x 10 (0xFE while
// the sensor warms up), f[3] raw supply, f[4] checksum = 0xFF - ((f[1] + f[2] + f[3]) mod 256).
// Frame and LastGoodFrame are written only here; measure/ is their one reader above this layer.
#pragma once

#include <cstdint>

inline constexpr uint8_t kStartByte = 0x22;
inline constexpr uint8_t kWarmupAfr = 0xFE;
inline constexpr int kRefusedFramePauseMs = 10;

struct SensorFrame {
    uint8_t byte[5];  // byte[1]..byte[4]; byte[0] unused, so indices read as on the wire
    uint8_t& operator[](int i) { return byte[i]; }
    uint8_t operator[](int i) const { return byte[i]; }
};

bool operator==(const SensorFrame& a, const SensorFrame& b);

extern SensorFrame Frame;
extern SensorFrame LastGoodFrame;

void ResetFrameReceiverState();

uint8_t FrameChecksum(const SensorFrame& f);
bool FrameAccepted(const SensorFrame& f);
void ReceiveFrame();
