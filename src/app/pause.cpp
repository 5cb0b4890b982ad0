// The tick-based pause: see pause.h.
#include "app/pause.h"

#include "platform/platform.h"

void Pause(int32_t ms) {
    const int32_t ticks = static_cast<int32_t>(ms / 55.0);
    const uint32_t target = TickCount() + static_cast<uint32_t>(ticks);
    WaitPastTick(target);
}
