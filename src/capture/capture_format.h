// What a capture holds: its header and its records (docs/capture-format.md has every byte).
//
//   CaptureHeader       when and where the recording was made, and by which program
//   CaptureRecord       one record as a reader sees it: bytes that arrived, a line event, or a
//                       checkpoint (the moment of a sync); time_us counts from the header's start
//   LineEvent           opened, lost, reopened, and ended (the recording stopped normally)
//   clock records       the recording machine's wall clock set anew (version 2 on): its
//                       reading and UTC offset at the record's time
//   kCaptureMagic       the first 8 bytes of every capture
// Times are microseconds since the start and never go backwards from one record to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint8_t kCaptureMagic[8] = {0x89, 'U', 'E', 'G', 'O', '\r', '\n', 0x1A};
inline constexpr uint16_t kCaptureVersion = 2;
inline constexpr uint16_t kCaptureOldestVersion = 1;  // the oldest this program reads
inline constexpr size_t kCaptureMaxText = 4096;       // device path, program version
inline constexpr size_t kCaptureMaxRecordBytes = 65535;
// The longest span a recording may cover (100 years): a later record time is damage, and every
// time a reader works with, in microseconds or nanoseconds, stays far from overflow.
inline constexpr int64_t kCaptureMaxTimeUs = int64_t{3155760000} * 1000000;
// The wall clock of time 0 lies in the years 1 to 9999, the UTC offset within a day.
inline constexpr int64_t kCaptureMinStartUs = int64_t{-62135596800} * 1000000;
inline constexpr int64_t kCaptureMaxStartUs = int64_t{253402300799} * 1000000;
inline constexpr int32_t kCaptureMaxUtcOffsetS = 86400;

struct CaptureHeader {
    uint16_t version = kCaptureVersion;
    int64_t start_unix_us = 0;  // wall clock at time 0, UTC
    int32_t utc_offset_s = 0;   // of the recording machine's local time at the start
    uint32_t baud = 9600;
    uint8_t data_bits = 8;
    char parity = 'N';  // 'N', 'E', 'O', 'M' or 'S'
    uint8_t stop_bits = 1;
    std::string device;
    std::string program_version;
};

// The wall clock's setting: what it read at a capture time (us since the start), and the UTC
// offset from then on. The header's start time is the setting at 0; each clock record a new one.
struct CaptureClock {
    int64_t at_us = 0;
    int64_t wall_unix_us = 0;
    int32_t utc_offset_s = 0;
};

enum class CaptureRecordKind : uint8_t { kBytes, kEvent, kCheckpoint, kClock };

enum class LineEvent : uint8_t { kOpened = 1, kLost = 2, kReopened = 3, kEnded = 4 };

struct CaptureRecord {
    CaptureRecordKind kind = CaptureRecordKind::kBytes;
    int64_t time_us = 0;
    const uint8_t* bytes = nullptr;  // Bytes: inside the capture's buffer
    size_t size = 0;                 // Bytes: how many
    LineEvent event = LineEvent::kOpened;
    int64_t wall_unix_us = 0;  // Clock: the wall clock at time_us, UTC
    int32_t utc_offset_s = 0;  // Clock: the local time's offset from then on
    size_t offset = 0;         // where the record starts in the file
    size_t length = 0;         // its encoded length
};

const char* LineEventName(LineEvent e);
