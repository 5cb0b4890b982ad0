// The controller's 4-byte frames, as the simulator sends them.
//
// Written apart from the display's frame receiver and reading conversion on purpose, and it
// must stay so: a controller that shared the receiver's code would share its mistakes, and the
// tests that play one against the other would hide them.
//
//   FrameChecksum(b1, b2, b3)   0xFF - ((b1 + b2 + b3) mod 256): all four bytes sum to 0xFF
//   MakeFrame(afr, supply)      start byte 0x22, the two data bytes, their checksum
//   FrameValid(f)               the checksum of f is right (the air-fuel byte is not judged)
//   AfrByte(ratio)              air-fuel ratio x 10, rounded, held to 0..255
//   SupplyByte(volts)           the raw supply reading (volts = raw x 3.2 / 51), rounded, 0..255
//
// Air-fuel byte 0xFE means "warming up"; a frame with air-fuel byte 0x22 is refused by the
// display even with a correct checksum.
#pragma once

#include <cstdint>

inline constexpr uint8_t kStartByte = 0x22;
inline constexpr uint8_t kWarmupAfr = 0xFE;
inline constexpr int kFrameBytes = 4;

struct SimFrame {
    uint8_t byte[kFrameBytes];  // start, air-fuel x 10, raw supply, checksum: the order on the wire
};

uint8_t FrameChecksum(uint8_t b1, uint8_t b2, uint8_t b3);
SimFrame MakeFrame(uint8_t afr, uint8_t supply);
bool FrameValid(const SimFrame& f);
uint8_t AfrByte(double ratio);
uint8_t SupplyByte(double volts);
