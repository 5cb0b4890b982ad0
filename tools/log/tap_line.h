// The controller's device as the recorder holds it: opened exactly as the display opens it
// (the shared serial device module), watched for a hang-up, and opened again by the same path
// a few times a second while it is away, as the display does.
//
//   TapLineUnusable(path, reason)  true when path can never be a serial line (a directory, a
//                                  regular file, a FIFO): nothing to wait for
//   StartTapLine(t, path, now_ns)  the first try; t.state says how it went, and t.failed
//                                  which step failed (kNotTerminal: no serial device at all)
//   RetryTapLine(t, now_ns)        tries again once the retry time has come (t.next_try_ns);
//                                  true when the device has just been taken
//   ReadTapLine(t, buf, n, at_ns)  what has arrived, without waiting, and at_ns the moment the
//                                  read returned (CLOCK_MONOTONIC): the bytes' arrival time;
//                                  -1 and state kLost when the device went away (it is closed
//                                  at once, and tried again after the retry time)
//   StopTapLine(t)                 closes, putting back the settings found at the open
// t.reason says why the device is not open, in the display's words for the user (line_advice.h:
// the holder's pid, the group to join); it changes only when the cause does, so the caller can
// say it once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/serial_device.h"

inline constexpr int64_t kTapRetryNs = 250 * 1000000LL;

enum class TapLineState { kWaiting, kOpen, kLost };  // kWaiting: never open yet

struct TapLine {
    std::string path;
    SerialDevice dev;
    TapLineState state = TapLineState::kWaiting;
    std::string reason;
    SerialStep failed = SerialStep::kNone;  // of the last try
    SerialOpenResult last = {SerialStep::kNone, 0};
    int64_t next_try_ns = 0;
    int losses = 0;
};

bool TapLineUnusable(const std::string& path, std::string& reason);
void StartTapLine(TapLine& t, const std::string& path, int64_t now_ns);
bool RetryTapLine(TapLine& t, int64_t now_ns);
ssize_t ReadTapLine(TapLine& t, uint8_t* buf, size_t n, int64_t& at_ns);
void StopTapLine(TapLine& t);
