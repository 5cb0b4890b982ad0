// The controller's line as a program holds it for a whole run, for the display and the recorder
// alike: the device opened as serial_device.h opens it, closed at once when it goes away, tried
// again by the same path every kLineRetryNs while it is closed; and which of these changes is
// news to the user, so that each program says every change once, whatever the retries. The
// time comes from the caller, and reads stay the caller's (SerialDeviceRead on l.device).
//
//   StartLine(l, path, dtr, now_ns)  forgets any line before (one still open is closed with its
//                                    settings put back) and makes the first try; its news
//   RetryLineIfDue(l, now_ns)        between the start and the stop, while the device is
//                                    closed, tries again once l.next_try_ns has come; its news
//   LineNextTryNs(l)                 when RetryLineIfDue will next try; kNoLineTry while the
//                                    device is open or the line stopped
//   LoseLine(l, now_ns)              a read said the device is gone: closed at once, without
//                                    putting settings back (there are none left to give),
//                                    tried again after kLineRetryNs; kLost
//   StopLine(l)                      the end: closed with the settings found at the open put
//                                    back; never tried again (state kNotTried, what was
//                                    told and the losses kept)
//   NoteLineTry(l, r)                the judgement alone, of a try that gave r: its news
//
// News: kOpened (open for the first time), kBack (open again after a loss), kFailing (a failure
// the user has not heard: l.reason says it), kLost, or kNone. A try that fails as the failure
// before did (SameLineProblem) is no news; nor, after a loss, a device still not there, which
// "lost" has said. l.reason (line_advice.h's words) is worked out only for news, so a device
// away or taken is looked at (its group, its holders in /proc) once per cause, not per retry.
#pragma once

#include <cstdint>
#include <string>

#include "serial/serial_device.h"

inline constexpr int64_t kLineRetryNs = 250 * 1000000LL;
inline constexpr int64_t kNoLineTry = INT64_MAX;

enum class LineState : uint8_t { kNotTried, kFailing, kOpen, kLost };
enum class LineNews : uint8_t { kNone, kOpened, kBack, kFailing, kLost };

struct ReopeningLine {
    std::string path;
    SerialDevice device;  // device.fd >= 0 exactly while state is kOpen
    bool dtr = true;      // what DTR is set to at every open
    bool wanted = false;  // from StartLine to StopLine: tried again while closed
    LineState state = LineState::kNotTried;
    SerialOpenResult failure = {SerialStep::kNone, 0};  // of the last try, while kFailing
    std::string reason;                                 // why it could not be opened, as last told
    bool was_open = false;                              // open at some time since the start
    int losses = 0;
    int64_t next_try_ns = 0;
};

LineNews StartLine(ReopeningLine& l, const std::string& path, bool dtr, int64_t now_ns);
LineNews RetryLineIfDue(ReopeningLine& l, int64_t now_ns);
int64_t LineNextTryNs(const ReopeningLine& l);
LineNews LoseLine(ReopeningLine& l, int64_t now_ns);
void StopLine(ReopeningLine& l);
LineNews NoteLineTry(ReopeningLine& l, const SerialOpenResult& r);
