// The pace of the line: slot k (one byte time at 9600 baud) is due k/960 s after the start,
// and the bytes are written in small batches so that the simulator wakes only a few dozen
// times a second.
//
//   SlotsDueBy(elapsed_ns)         how many slots are due once elapsed_ns have passed since the
//                                  start (slot 0 is due at once); exact for any run length
//   NextBatchNs(elapsed_ns)        the next batch time, a whole number of batches after the
//                                  start, strictly later than elapsed_ns
//   TakeDueBytes(s, next, elapsed_ns, out)
//                                  plays the scenario up to the slots due and gives in out the
//                                  bytes to write now: silent slots give nothing, and a slot
//                                  more than kLateNs behind (the simulator was stopped or
//                                  starved) is played but not sent, as its moment on the line
//                                  has passed; next is the first slot not yet played
//   MonotonicNs()                  CLOCK_MONOTONIC now
//   SleepUntilNs(t)                sleeps until CLOCK_MONOTONIC reaches t, or a signal comes
#pragma once

#include <cstdint>
#include <vector>

#include "sim/scenario.h"

inline constexpr int64_t kNsPerSecond = 1000000000;
inline constexpr int64_t kBatchNs = kNsPerSecond / 40;  // 25 ms: 24 bytes a write
inline constexpr int64_t kLateNs = kNsPerSecond / 4;

uint64_t SlotsDueBy(int64_t elapsed_ns);
int64_t NextBatchNs(int64_t elapsed_ns);
void TakeDueBytes(ScenarioState& s, uint64_t& next, int64_t elapsed_ns, std::vector<uint8_t>& out);
int64_t MonotonicNs();
void SleepUntilNs(int64_t t);
