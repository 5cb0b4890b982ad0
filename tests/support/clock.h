// The one clock of the tests that wait for real processes: monotonic, never set back.
//
//   Clock                  std::chrono::steady_clock
//   SecondsSince(start)    seconds from start to now
#pragma once

#include <chrono>

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
