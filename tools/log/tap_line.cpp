// The controller's device as the recorder holds it: see tap_line.h.
#include "tap_line.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/line_advice.h"

namespace {

bool TryOpen(TapLine& t, int64_t now_ns) {
    t.next_try_ns = now_ns + kTapRetryNs;
    const SerialOpenResult r = SerialDeviceOpen(t.path.c_str(), true, t.dev);
    t.failed = r.failed;
    if (r.failed != SerialStep::kNone) {
        // The display's own words (the holder named, the group to join), looked for only when
        // the cause changed: a retry four times a second need not read /proc each time.
        if (r.failed == SerialStep::kNotTerminal) {
            t.reason = "not a serial device";
        } else if (t.reason.empty() || t.reason == "lost" || !SameLineProblem(t.last, r)) {
            t.reason = LineOpenProblem(t.path, r);
        }
        t.last = r;
        return false;
    }
    t.state = TapLineState::kOpen;
    t.reason.clear();
    return true;
}

}  // namespace

bool TapLineUnusable(const std::string& path, std::string& reason) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;  // missing: an adapter may yet be plugged in
    if (S_ISCHR(st.st_mode)) return false;
    reason = S_ISDIR(st.st_mode) ? "is a directory, not a serial device" : "not a serial device";
    return true;
}

void StartTapLine(TapLine& t, const std::string& path, int64_t now_ns) {
    t = TapLine{};
    t.path = path;
    TryOpen(t, now_ns);
}

bool RetryTapLine(TapLine& t, int64_t now_ns) {
    if (t.state == TapLineState::kOpen || now_ns < t.next_try_ns) return false;
    return TryOpen(t, now_ns);
}

ssize_t ReadTapLine(TapLine& t, uint8_t* buf, size_t n, int64_t& at_ns) {
    if (t.state != TapLineState::kOpen) return 0;
    const ssize_t got = SerialDeviceRead(t.dev, buf, n);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    at_ns = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    if (got >= 0) return got;
    SerialDeviceClose(t.dev, false);  // gone: there are no settings left to put back
    t.state = TapLineState::kLost;
    t.reason = "lost";
    t.losses++;
    t.next_try_ns = at_ns + kTapRetryNs;
    return -1;
}

void StopTapLine(TapLine& t) {
    if (t.state == TapLineState::kOpen) SerialDeviceClose(t.dev, true);
    t.state = TapLineState::kWaiting;
}
