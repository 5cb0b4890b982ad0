// The tick-based pause of the display loop.
//
//   Pause(ms)   ticks := ms / 55 truncated (the program reckons 55 ms a tick); returns at the
//               first tick after TickCount() + ticks: Pause(100) ends at the second tick after
//               the call (55..110 ms), Pause(54) at the next one. Reads neither keys nor line.
#pragma once

#include <cstdint>

void Pause(int32_t ms);
