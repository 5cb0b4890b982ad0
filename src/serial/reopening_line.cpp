// The line that opens itself again and says each change once: see reopening_line.h.
#include "serial/reopening_line.h"

#include <cerrno>

#include "serial/line_advice.h"

namespace {

// A device that is simply not there (yet) after a loss is what "lost" already said.
bool StillAway(const SerialOpenResult& r) {
    return r.failed == SerialStep::kOpen && (r.error == ENOENT || r.error == ENXIO || r.error == ENODEV);
}

LineNews Try(ReopeningLine& l, int64_t now_ns) {
    l.next_try_ns = now_ns + kLineRetryNs;
    return NoteLineTry(l, SerialDeviceOpen(l.path.c_str(), l.dtr, l.device));
}

}  // namespace

LineNews NoteLineTry(ReopeningLine& l, const SerialOpenResult& r) {
    if (r.failed == SerialStep::kNone) {
        const LineState was = l.state;
        l.state = LineState::kOpen;
        if (was == LineState::kOpen) return LineNews::kNone;
        const bool again = l.was_open;
        l.was_open = true;
        return again ? LineNews::kBack : LineNews::kOpened;
    }
    const bool news = !(l.state == LineState::kFailing && SameLineProblem(l.failure, r)) &&
                      !(l.state == LineState::kLost && StillAway(r));
    l.state = LineState::kFailing;
    l.failure = r;
    if (!news) return LineNews::kNone;
    l.reason = LineOpenProblem(l.path, r);
    return LineNews::kFailing;
}

LineNews StartLine(ReopeningLine& l, const std::string& path, bool dtr, int64_t now_ns) {
    SerialDeviceClose(l.device, true);
    l = ReopeningLine{};
    l.path = path;
    l.dtr = dtr;
    l.wanted = true;
    return Try(l, now_ns);
}

LineNews RetryLineIfDue(ReopeningLine& l, int64_t now_ns) {
    if (LineNextTryNs(l) > now_ns) return LineNews::kNone;
    return Try(l, now_ns);
}

int64_t LineNextTryNs(const ReopeningLine& l) {
    return l.wanted && l.state != LineState::kOpen ? l.next_try_ns : kNoLineTry;
}

LineNews LoseLine(ReopeningLine& l, int64_t now_ns) {
    SerialDeviceClose(l.device, false);
    l.state = LineState::kLost;
    l.losses++;
    l.next_try_ns = now_ns + kLineRetryNs;
    return LineNews::kLost;
}

void StopLine(ReopeningLine& l) {
    SerialDeviceClose(l.device, true);
    l.wanted = false;
    l.state = LineState::kNotTried;
}
