// Listening to a serial line and judging what arrives: see line_listen.h.
#include "log/record/line_listen.h"

#include <poll.h>
#include <time.h>

#include "measure/number_text.h"
#include "measure/reading.h"

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

void HearByte(LineListen& l, uint8_t byte) {
    ++l.bytes;
    SensorFrame f;
    switch (FeedFrameStream(l.stream, byte, f)) {
        case StreamItem::kAccepted:
            ++l.accepted;
            l.latest = f;
            break;
        case StreamItem::kRefused: ++l.refused; break;
        case StreamItem::kNone:
        case StreamItem::kGarbage: break;
    }
}

LineHeard JudgeLine(const LineListen& l) {
    if (l.bytes == 0) return LineHeard::kNothing;
    // Random bytes make a valid frame now and then (one start byte in 256, then a checksum
    // that happens to fit): a controller's line is mostly frames.
    if (l.accepted >= 2 && l.accepted * 4 * 2 >= l.bytes) return LineHeard::kFrames;
    return l.accepted == 0 ? LineHeard::kNoFrames : LineHeard::kFewFrames;
}

bool ListenToLine(SerialDevice& dev, double seconds, LineListen& l, std::string& error) {
    const double end = Now() + seconds;
    for (;;) {
        const double left = end - Now();
        if (left <= 0) return true;
        pollfd p = {dev.fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        uint8_t buf[512];
        const ssize_t n = SerialDeviceRead(dev, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) HearByte(l, buf[i]);
        // A hang-up with nothing left to read would wake every poll: it is the end.
        if (n < 0 || (n == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
            error = "the device went away while listening (unplugged?)";
            return false;
        }
    }
}

std::string ReadingText(const SensorFrame& frame) {
    // The readout's own conversion, in air-fuel units, so the numbers match the screen's.
    const std::string afr =
        SensorWarmingUp(frame) ? "sensor warming up" : "air-fuel " + FixedText(ReadoutAfr(frame), 1);
    return afr + ", supply " + RealToText(FrameSupplyVolts(frame)) + " V";
}
