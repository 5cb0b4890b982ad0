// The bridge itself: see bridge_run.h.
#include "log/bridge/bridge_run.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/printable_text.h"
#include "log/bridge/bridge_reading.h"
#include "log/bridge/realdash_frame.h"
#include "log/common/commands.h"
#include "log/record/said_queue.h"
#include "log/record/tap.h"
#include "serial/reopening_line.h"

namespace {

// Run opens the outputs, then the signals, the line and the optional program, and tears them down
// again; between the two, Serve loops over one ppoll. Each pass takes the line's bytes first,
// passing them to the program and into the followed reading, so that the CAN and RealDash frames
// sent later in the pass carry the newest state. Everything shared sits in one Bridge, used by
// this single thread. Messages from the outputs gather in a vector and join the queue at the end
// of the pass.
constexpr int64_t kSecondNs = 1000000000;
constexpr int kLastWordsMs = 1000;

// The monotonic clock keeps the schedules and time-outs unmoved when the wall clock is set.
int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * kSecondNs + ts.tv_nsec;
}

struct Bridge {
    BridgeOptions* opt = nullptr;
    ReopeningLine line;
    TapProgram tap;
    BridgeLine reading;
    SaidQueue said;
    int64_t start_ns = 0;
    bool can = false;             // a CAN output is there
    // Stays start_ns + can_slots x kCanPeriodNs: sending and skipping move both together, so
    // lateness never shifts the schedule.
    int64_t next_can_ns = 0;      // the next slot of the schedule
    long can_slots = 0;           // slots of the schedule so far, sent or missed
    long can_missed = 0;          // slots skipped after a stall
    bool realdash = false;        // a RealDash output is there
    int64_t realdash_at_ns = 0;   // when the last RealDash frame went
    BridgeReading realdash_last;  // its reading
    bool realdash_any = false;
};

void Say(Bridge& b, const std::string& what, const std::string& message) {
    SayLater(b.said, ComplaintText(what, message));
}

void SayAll(Bridge& b, std::vector<std::string>& lines) {
    for (const std::string& l : lines) SayLater(b.said, l);
    lines.clear();
}

// Losing the line drops only the frame begun. last_byte_ns is kept, so the reading turns offline
// by the ordinary time-out, not at the moment of the loss.
void Hear(Bridge& b, LineNews news) {
    const std::string& path = b.line.path;
    switch (news) {
        case LineNews::kNone: return;
        case LineNews::kOpened:
            CutBridgeFrame(b.reading);
            Say(b, path, "opened");
            return;
        case LineNews::kBack:
            CutBridgeFrame(b.reading);
            Say(b, path, "back");
            return;
        case LineNews::kFailing: Say(b, path, b.line.reason + "; waiting for it"); return;
        case LineNews::kLost:
            CutBridgeFrame(b.reading);
            Say(b, path, "lost; the outputs say offline until it comes back");
            return;
    }
}

// Compares the flags alone: new numbers arrive with an accepted frame, which is sent anyway.
bool SameState(const BridgeReading& a, const BridgeReading& c) {
    return a.online == c.online && a.warming == c.warming && a.valid == c.valid;
}

void SendCan(Bridge& b, int64_t now, std::vector<std::string>& said) {
    if (!b.can || now < b.next_can_ns) return;
    // Late by more than the catch-up: those slots are skipped, not sent in a burst.
    const int64_t late = (now - b.next_can_ns) / kCanPeriodNs;
    // Whole periods are skipped, so the phase holds. 125 ms late: 12 slots are missed, next_can_ns
    // moves on 120 ms and the loop below sends one frame. 95 ms late: late is 9, and the loop
    // sends 10 frames.
    if (late >= kCanCatchUp) {
        b.can_missed += late;
        b.can_slots += late;
        b.next_can_ns += late * kCanPeriodNs;
    }
    // Encoded once: slots caught up in this pass all carry the reading as it is now, not as it was
    // at their own time.
    const CanFrame frame = EncodeCanFrame(b.opt->can_format, b.opt->can_index, BridgeReadingAt(b.reading, now));
    while (now >= b.next_can_ns) {
        for (BridgeOutput& o : b.opt->outputs)
            if (IsCanOutput(o)) SendCanFrame(o, frame, now, said);
        ++b.can_slots;
        b.next_can_ns += kCanPeriodNs;
    }
}

void SendRealDashIfDue(Bridge& b, bool accepted, int64_t now, std::vector<std::string>& said) {
    if (!b.realdash) return;
    const BridgeReading r = BridgeReadingAt(b.reading, now);
    // A frame is due after an accepted one, at the very first call, when a flag changed, or a
    // second after the last one sent.
    const bool due =
        accepted || !b.realdash_any || !SameState(r, b.realdash_last) || now - b.realdash_at_ns >= kSecondNs;
    if (!due) return;
    uint8_t frame[kRealDashFrameSize];
    EncodeRealDashFrame(b.opt->realdash_id, r, frame);
    for (BridgeOutput& o : b.opt->outputs)
        if (!IsCanOutput(o)) SendRealDash(o, frame, sizeof frame, now, said);
    b.realdash_last = r;
    b.realdash_any = true;
    b.realdash_at_ns = now;
}

// Everything that has arrived: forwarded first (the display waits for it), then followed, a
// RealDash frame for each frame accepted.
void TakeBytes(Bridge& b, int64_t& now, std::vector<std::string>& said) {
    uint8_t buf[4096];
    for (;;) {
        if (b.line.state != LineState::kOpen) return;
        const ssize_t n = SerialDeviceRead(b.line.device, buf, sizeof buf);
        // now is the caller's variable: moving it on here keeps the rest of the pass from working
        // with a time earlier than last_byte_ns.
        now = NowNs();
        if (n < 0) {
            Hear(b, LoseLine(b.line, now));
            return;
        }
        if (n == 0) return;
        ForwardToProgram(b.tap, buf, static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; ++i)
            if (HearBridgeByte(b.reading, buf[i], now)) SendRealDashIfDue(b, true, now, said);
        // A short read means the device had no more; only a full buffer is worth another read.
        if (static_cast<size_t>(n) < sizeof buf) return;
    }
}

// How long to wait, to the nanosecond: a wait rounded to milliseconds would send every CAN
// frame up to a millisecond late. -1: until something comes.
int64_t TimeoutNs(const Bridge& b, const TapEnding& e, int64_t now) {
    int64_t wake = std::min(e.program.kill_at, LineNextTryNs(b.line));
    if (b.can) wake = std::min(wake, b.next_can_ns);
    if (b.realdash) {
        wake = std::min(wake, b.realdash_at_ns + kSecondNs);
        // Wakes the loop when silence makes the reading offline, so the changed state goes out
        // then rather than at the next one-second repeat.
        wake = std::min(wake, BridgeOfflineAtNs(b.reading, now));
    }
    for (const BridgeOutput& o : b.opt->outputs) {
        if (o.kind == OutputKind::kRealDashTcp) {
            for (const Phone& p : o.server.phones)
                if (p.behind) wake = std::min(wake, p.taken_ns + kPhoneStallNs);
        } else if (o.fd < 0) {
            wake = std::min(wake, o.retry_at);
        }
    }
    if (wake == kProgramNever) return -1;
    // A time already past becomes 0, since a negative result would mean waiting without limit.
    return wake <= now ? 0 : wake - now;
}

int Serve(Bridge& b) {
    TapEnding e;
    std::vector<pollfd> waits;
    std::vector<int> readable;
    std::vector<std::string> said;
    while (!e.stop) {
        waits.clear();
        // The order is fixed: signals, line and program terminal are read back below as entries 0,
        // 1 and 2, and the outputs' descriptors start at 3.
        waits.push_back({b.tap.signals, POLLIN, 0});
        waits.push_back({b.line.device.fd, POLLIN, 0});  // -1 while closed: left out by poll
        waits.push_back({b.tap.pty.master, POLLIN, 0});
        std::vector<int> fds;
        for (const BridgeOutput& o : b.opt->outputs) OutputFds(o, fds);
        for (int fd : fds) waits.push_back({fd, POLLIN, 0});
        const int64_t wait_ns = TimeoutNs(b, e, NowNs());
        const timespec wait = {static_cast<time_t>(wait_ns / kSecondNs), static_cast<long>(wait_ns % kSecondNs)};
        // With -1 the timespec above holds no valid time, but a null pointer is passed instead and
        // it goes unused.
        const int n = ppoll(waits.data(), waits.size(), wait_ns < 0 ? nullptr : &wait, nullptr);
        // An interrupted wait goes on with the pass: revents are still the zeros they were built
        // with, so only the timed work runs.
        if (n < 0 && errno != EINTR) {
            Say(b, "poll", std::strerror(errno));
            return kExitFailure;
        }
        int64_t now = NowNs();
        if (waits[1].revents != 0) TakeBytes(b, now, said);
        if (waits[2].revents & POLLIN) DrainProgram(b.tap);
        if (waits[0].revents != 0) TakeTapSignals(b.tap, e, now);
        Hear(b, RetryLineIfDue(b.line, now));
        EndGraceIfDue(b.tap.pid, e.program, now);
        readable.clear();
        // Any event counts, not just POLLIN, so a hang-up or an error also reaches the output that
        // owns the descriptor.
        for (size_t i = 3; i < waits.size(); ++i)
            if (waits[i].revents != 0) readable.push_back(waits[i].fd);
        SendCan(b, now, said);
        SendRealDashIfDue(b, false, now, said);
        for (BridgeOutput& o : b.opt->outputs) ServiceOutput(o, readable, now, said);
        SayAll(b, said);
        FlushSaid(b.said);
    }
    return e.code;
}

std::string OutputNames(const BridgeOptions& o) {
    std::string names;
    for (const BridgeOutput& out : o.outputs) names += (names.empty() ? "" : ", ") + out.name;
    return names;
}

int Run(Bridge& b) {
    BridgeOptions& o = *b.opt;
    std::string reason;
    if (NeverALine(o.device, reason)) {
        Say(b, o.device, reason);
        return kExitFailure;
    }
    // Every output open before the line is touched: one that cannot be is the user's to mend.
    for (size_t i = 0; i < o.outputs.size(); ++i) {
        std::string error;
        if (!OpenOutput(o.outputs[i], error)) {
            Say(b, o.outputs[i].name, error);
            // Only the outputs before the failing one were opened, so only they are closed.
            for (size_t j = 0; j < i; ++j) CloseOutput(o.outputs[j]);
            return kExitFailure;
        }
        b.can |= IsCanOutput(o.outputs[i]);
        b.realdash |= !IsCanOutput(o.outputs[i]);
    }
    // With SIGPIPE ignored, writing to a phone that has gone fails with EPIPE and closes that
    // phone instead of ending the process. With SIGTTOU ignored, terminal output from the
    // background does not stop it.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    int code = kExitOk;
    std::string error;
    // From here a failure sets code instead of returning, so that the closing steps at the end run
    // on every path.
    if (!OpenTapSignals(b.tap)) {
        Say(b, "signals", std::strerror(errno));
        code = kExitFailure;
    }
    b.start_ns = NowNs();
    b.next_can_ns = b.start_ns;
    if (code == kExitOk) {
        const LineNews first = StartLine(b.line, o.device, true, b.start_ns);
        // A device that is no terminal will not become one by waiting, so it ends the run; other
        // failures are reported by Hear and the line is tried again.
        if (b.line.state == LineState::kFailing && b.line.failure.failed == SerialStep::kNotTerminal) {
            Say(b, o.device, "not a serial device");
            code = kExitFailure;
        } else {
            SayLater(b.said, PrintableText("uego-log: bridging " + o.device + " onto " + OutputNames(o)));
            if (first != LineNews::kOpened) Hear(b, first);
        }
    }
    if (code == kExitOk && !o.exec.empty()) {
        code = StartTapProgram(b.tap, o.exec, error);
        if (code != kExitOk) SayLater(b.said, PrintableText("uego-log: " + error));
    }
    // Kept apart from code, which Serve may set to a nonzero exit code after a normal run; the
    // summaries are still due then.
    const bool served = code == kExitOk;
    if (served) code = Serve(b);
    const double seconds = static_cast<double>(NowNs() - b.start_ns) / kSecondNs;
    StopLine(b.line);
    CloseTapProgram(b.tap);
    for (BridgeOutput& out : o.outputs) {
        if (served) {
            std::string line = OutputSummary(out, seconds);
            // The slots belong to the one schedule shared by the CAN outputs, so each of them
            // shows the same two counts.
            if (IsCanOutput(out))
                line += ", " + std::to_string(b.can_slots) + " slots, " + std::to_string(b.can_missed) + " missed";
            SayLater(b.said, line);
        }
        CloseOutput(out);
    }
    return code;
}

}  // namespace

int RunBridge(BridgeOptions& o) {
    Bridge b;
    b.opt = &o;
    // Messages queued before an early failure are flushed here too, since every return of Run
    // comes back to this point.
    const int code = Run(b);
    FlushSaidWithin(b.said, kLastWordsMs);
    return code;
}
