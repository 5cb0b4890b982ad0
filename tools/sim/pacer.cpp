// The pace of the line: see pacer.h.
#include "sim/pacer.h"

#include <time.h>

uint64_t SlotsDueBy(int64_t elapsed_ns) {
    if (elapsed_ns < 0) return 0;
    // Split in whole seconds and the rest, so that the product cannot overflow.
    const uint64_t whole = static_cast<uint64_t>(elapsed_ns / kNsPerSecond);
    const uint64_t rest = static_cast<uint64_t>(elapsed_ns % kNsPerSecond);
    return whole * kByteSlotsPerSecond + rest * kByteSlotsPerSecond / kNsPerSecond + 1;
}

int64_t NextBatchNs(int64_t elapsed_ns) {
    if (elapsed_ns < 0) return 0;
    return (elapsed_ns / kBatchNs + 1) * kBatchNs;
}

void TakeDueBytes(ScenarioState& s, uint64_t& next, int64_t elapsed_ns, std::vector<uint8_t>& out) {
    out.clear();
    const uint64_t due = SlotsDueBy(elapsed_ns);
    const uint64_t send_from = SlotsDueBy(elapsed_ns - kLateNs);
    for (; next < due; ++next) {
        uint8_t b;
        if (NextLineByte(s, b) && next >= send_from) out.push_back(b);
    }
}

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntilNs(int64_t t) {
    const timespec ts = {static_cast<time_t>(t / kNsPerSecond), static_cast<long>(t % kNsPerSecond)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}
