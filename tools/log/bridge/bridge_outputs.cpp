// The bridge's outputs: see bridge_outputs.h.
#include "log/bridge/bridge_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/bridge/frame_port.h"
#include "log/bridge/socketcan_output.h"
#include "log/common/commands.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void Fail(BridgeOutput& o, const std::string& why, int64_t now_ns, std::vector<std::string>& said) {
    said.push_back(ComplaintText(o.name, why + "; tried again every second"));
    if (o.kind == OutputKind::kSlcan) CloseSlcan(o.fd);
    else if (o.fd >= 0) close(o.fd);
    o.fd = -1;
    o.pending.clear();
    o.retry_at = now_ns + kOutputRetryNs;
}

void Count(BridgeOutput& o, SendResult r, int64_t now_ns, std::vector<std::string>& said) {
    switch (r) {
        case SendResult::kSent: ++o.sent; break;
        case SendResult::kDropped: ++o.dropped; break;
        case SendResult::kFailed: Fail(o, std::strerror(errno), now_ns, said); break;
    }
}

void Prefixed(const BridgeOutput& o, std::vector<std::string>& lines, std::vector<std::string>& said) {
    for (const std::string& l : lines) said.push_back(ComplaintText(o.name, l));
    lines.clear();
}

}  // namespace

bool ParseOutput(bool can, const std::string& given, BridgeOutput& o, std::string& error) {
    o.name = given;
    if (can && StartsWith(given, "slcan:")) {
        o.kind = OutputKind::kSlcan;
        o.target = given.substr(6);
        const size_t comma = o.target.rfind(',');
        if (comma != std::string::npos) {
            const std::string rate = o.target.substr(comma + 1);
            o.target.resize(comma);
            if (!ParseSlcanBitrate(rate, o.bitrate_code)) {
                error = "--can: '" + rate + "' is not a bit rate (10k 20k 50k 100k 125k 250k 500k 800k 1M, or 250000)";
                return false;
            }
        }
        o.name = "slcan:" + o.target;
    } else if (can && StartsWith(given, "socketcan:")) {
        o.kind = OutputKind::kSocketCan;
        o.target = given.substr(10);
    } else if (!can && StartsWith(given, "tcp:")) {
        o.kind = OutputKind::kRealDashTcp;
        if (!ParseTcpTarget(given.substr(4), o.server, error)) {
            error = "--realdash: " + error;
            return false;
        }
        const bool v6 = o.server.address.find(':') != std::string::npos;
        o.name = "tcp:" + (v6 ? "[" + o.server.address + "]" : o.server.address) + ":" + std::to_string(o.server.port);
        return true;
    } else if (!can && StartsWith(given, "serial:")) {
        o.kind = OutputKind::kRealDashSerial;
        o.target = given.substr(7);
    } else {
        error = can ? "--can: '" + given + "' is not slcan:DEVICE[,BITRATE] or socketcan:IFACE"
                    : "--realdash: '" + given + "' is not tcp:[ADDRESS:]PORT or serial:DEVICE";
        return false;
    }
    if (o.target.empty()) {
        error = std::string(can ? "--can" : "--realdash") + ": '" + given + "' names no device";
        return false;
    }
    return true;
}

bool OpenOutput(BridgeOutput& o, std::string& error) {
    switch (o.kind) {
        case OutputKind::kSlcan:
            o.fd = OpenSlcan(o.target, o.bitrate_code, error);
            o.answers = SlcanAnswers{};
            o.refused_said = 0;
            break;
        case OutputKind::kSocketCan: o.fd = OpenSocketCan(o.target, error); break;
        case OutputKind::kRealDashSerial: o.fd = OpenFramePort(o.target, error); break;
        case OutputKind::kRealDashTcp: return OpenRealDashServer(o.server, error);
    }
    return o.fd >= 0;
}

bool IsCanOutput(const BridgeOutput& o) { return o.kind == OutputKind::kSlcan || o.kind == OutputKind::kSocketCan; }

void SendCanFrame(BridgeOutput& o, const CanFrame& frame, int64_t now_ns, std::vector<std::string>& said) {
    if (o.fd < 0) return;
    if (o.kind == OutputKind::kSocketCan) {
        Count(o, SendSocketCan(o.fd, frame), now_ns, said);
        return;
    }
    const std::string text = SlcanText(frame);
    Count(o, SendFrame(o.fd, o.pending, reinterpret_cast<const uint8_t*>(text.data()), text.size()), now_ns, said);
}

void SendRealDash(BridgeOutput& o, const uint8_t* bytes, size_t n, int64_t now_ns, std::vector<std::string>& said) {
    if (o.kind == OutputKind::kRealDashTcp) {
        std::vector<std::string> lines;
        SendToPhones(o.server, bytes, n, now_ns, lines);
        ++o.sent;
        Prefixed(o, lines, said);
    } else if (o.fd >= 0) {
        Count(o, SendFrame(o.fd, o.pending, bytes, n), now_ns, said);
    }
}

void OutputFds(const BridgeOutput& o, std::vector<int>& fds) {
    if (o.kind == OutputKind::kRealDashTcp) {
        if (o.server.listen_fd >= 0) fds.push_back(o.server.listen_fd);
        for (const Phone& p : o.server.phones) fds.push_back(p.fd);
    } else if (o.fd >= 0 && o.kind != OutputKind::kSocketCan) {
        fds.push_back(o.fd);
    }
}

void ServiceOutput(BridgeOutput& o, const std::vector<int>& readable, int64_t now_ns, std::vector<std::string>& said) {
    if (o.kind == OutputKind::kRealDashTcp) {
        std::vector<std::string> lines;
        const int listening = o.server.listen_fd;
        if (std::find(readable.begin(), readable.end(), listening) != readable.end())
            AcceptPhones(o.server, now_ns, lines);
        ServicePhones(o.server, readable, now_ns, lines);
        Prefixed(o, lines, said);
        return;
    }
    if (o.fd < 0) {
        if (now_ns < o.retry_at) return;
        std::string error;
        if (OpenOutput(o, error)) {
            said.push_back(ComplaintText(o.name, o.kind == OutputKind::kSlcan ? "back, set up again" : "back"));
        } else {
            o.retry_at = now_ns + kOutputRetryNs;  // said once, when it failed
        }
        return;
    }
    if (std::find(readable.begin(), readable.end(), o.fd) == readable.end()) return;
    if (o.kind == OutputKind::kSlcan) {
        if (!TakeSlcanAnswers(o.answers, o.fd)) {
            Fail(o, "the adapter went away", now_ns, said);
        } else if (o.answers.refused > 0 && o.refused_said == 0) {
            // Once: an adapter that refuses every frame (its bus down) would say so 100 times a
            // second; the summary gives the count.
            said.push_back(ComplaintText(o.name, "the adapter refused a command (its bus down, or the bit rate?)"));
            o.refused_said = o.answers.refused;
        }
    } else if (!DrainPort(o.fd)) {
        Fail(o, "the device went away", now_ns, said);
    }
}

namespace {

// "1 frame", "2 frames".
std::string Counted(uint64_t n, const char* thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

}  // namespace

std::string OutputSummary(const BridgeOutput& o, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    if (o.kind == OutputKind::kRealDashTcp)
        return ComplaintText(o.name,
                             Counted(o.sent, "frame") + " in " + time + " s to " + Counted(o.server.served, "phone"));
    std::string refused;
    if (o.answers.refused > 0) refused = " (" + std::to_string(o.answers.refused) + " refused by the adapter)";
    return ComplaintText(o.name, Counted(o.sent, "frame") + " sent in " + time + " s, " + std::to_string(o.dropped) +
                                     " dropped" + refused);
}

void CloseOutput(BridgeOutput& o) {
    if (o.kind == OutputKind::kRealDashTcp) CloseRealDashServer(o.server);
    else if (o.kind == OutputKind::kSlcan) CloseSlcan(o.fd);
    else if (o.fd >= 0) close(o.fd);
    o.fd = -1;
}
