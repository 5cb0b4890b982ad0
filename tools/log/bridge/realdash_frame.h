// The phone dash's framed stream, one frame a reading: 44 33 22 11, the frame's id as 4 bytes
// little-endian, 8 data bytes, no checksum.
//   data, little-endian: 0-1 AFR x 100, 2-3 lambda x 1000, 4-5 supply volts x 100,
//   6 flags (bit 0 valid, bit 1 warming up, bit 2 offline), 7 0
// While warming up or offline AFR and lambda are 0 with their flag set.
//
//   kRealDashFrameSize            16
//   kRealDashDefaultId            0x0C80, the id share/uego-display/realdash/uego.xml names
//   EncodeRealDashFrame(id, r, out)   the 16 bytes of reading r
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/bridge/bridge_reading.h"

inline constexpr size_t kRealDashFrameSize = 16;
inline constexpr uint32_t kRealDashDefaultId = 0x0C80;

void EncodeRealDashFrame(uint32_t id, const BridgeReading& r, uint8_t out[kRealDashFrameSize]);
