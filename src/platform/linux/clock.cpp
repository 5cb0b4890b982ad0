// The tick clock: the PC timer's count (1,193,182 / 65,536 ticks a second) derived from
// CLOCK_MONOTONIC, 0 when the platform starts. The waits on it are wait.cpp's.
#include <time.h>

#include "platform/linux/linux_platform.h"
#include "platform/pc_machine.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

int64_t start_ns = -1;

}  // namespace

int64_t LinuxNowNs() {
    if (start_ns < 0) start_ns = MonotonicNs();
    return MonotonicNs() - start_ns;
}

uint32_t TickCount() { return static_cast<uint32_t>(TicksAtNs(LinuxNowNs())); }

int64_t LinuxTickStartNs(uint32_t tick) {
    // The 32-bit count wraps after about 7.5 years; reckon the distance from the present count
    // so that a target just past a wrap is still in the future, and one behind it in the past.
    const int64_t now_ticks = TicksAtNs(LinuxNowNs());
    const int32_t ahead = static_cast<int32_t>(tick - static_cast<uint32_t>(now_ticks));
    return TickStartNs(now_ticks + ahead);
}
