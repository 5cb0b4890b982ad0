// The serial line to the sensor controller: receive only, one byte at a time, with a time-out.
//
//   OpenSensorLine()         programs the line (9600 8N1, no flow control, DTR on, RTS off)
//   CloseSensorLine()        drops DTR and gives the line back as it was found; only on the
//                            normal exit
//   ReadSensorByte(b)        waits for one byte, at most until the tick count has passed the
//                            call's tick + 10 (549..604 ms); on success b takes the byte and
//                            Offline becomes false, on time-out b is untouched and Offline true
//   DiscardPendingByte()     drops every byte received since the line was last read
//   Offline                  the last ReadSensorByte timed out; written only here
#pragma once

#include <cstdint>

inline constexpr uint32_t kByteTimeoutTicks = 10;

extern bool Offline;

void ResetSensorLineState();

void OpenSensorLine();
void CloseSensorLine();
void ReadSensorByte(uint8_t& b);
void DiscardPendingByte();
