#include "tap_line.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Why(SerialOpenResult r) {
    const std::string err = std::strerror(r.error);
    switch (r.failed) {
        case SerialStep::kOpen:
            if (r.error == EACCES) return err + " (the user needs to be in the device's group, on Debian 'dialout')";
            if (r.error == EBUSY) return "in use by another program";
            return err;
        case SerialStep::kNotTerminal: return "not a serial device";
        case SerialStep::kLock:
        case SerialStep::kExclusive: return "in use by another program";
        case SerialStep::kSettings:
        case SerialStep::kReadBack: return "cannot be set to 9600 8N1: " + err;
        case SerialStep::kModemLines: return "cannot set DTR and RTS: " + err;
        case SerialStep::kNone: break;
    }
    return "";
}

bool TryOpen(TapLine& t, int64_t now_ns) {
    t.next_try_ns = now_ns + kTapRetryNs;
    const SerialOpenResult r = SerialDeviceOpen(t.path.c_str(), true, t.dev);
    t.failed = r.failed;
    if (r.failed != SerialStep::kNone) {
        t.reason = Why(r);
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
