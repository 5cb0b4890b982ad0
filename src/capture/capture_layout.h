// The byte layout shared by the capture's encoder and reader (docs/capture-format.md).
#pragma once

#include <cstddef>
#include <cstdint>

// Header: fixed part, then the two texts (u16 length + bytes each), then its CRC-32.
inline constexpr size_t kHeaderVersionAt = 8;
inline constexpr size_t kHeaderLengthAt = 10;
inline constexpr size_t kHeaderFixedEnd = 33;  // the device path's length follows
inline constexpr size_t kHeaderMinLength = kHeaderFixedEnd + 2 + 2 + 4;

// Record tags. Bit 7 set: a short bytes record, 1LLLDDDD and one more byte of delta (1 to 8
// bytes, up to 4095 us after the last record), which is what a byte-at-a-time adapter gives.
// 0 is never a tag, so a zero-filled tail is never taken for records.
inline constexpr uint8_t kTagShortBytes = 0x80;
inline constexpr uint8_t kTagBytes = 0x01;
inline constexpr uint8_t kTagEvent = 0x02;
inline constexpr uint8_t kTagCheckpoint = 0x03;
inline constexpr uint8_t kTagClock = 0x04;  // version 2 on

inline constexpr size_t kShortMaxBytes = 8;
inline constexpr int64_t kShortMaxDeltaUs = 0x0FFF;
inline constexpr int kVarintMaxBytes = 9;  // 63 bits: a time that stays an int64_t
