// The display's account of its serial line: see line_messages.h.
#include "platform/linux/line_messages.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/console_out.h"
#include "platform/linux/line_advice.h"

namespace {

enum class LineState { kNotTried, kFailing, kOpen, kLost };

struct LineStory {
    LineState state = LineState::kNotTried;
    SerialOpenResult failure = {SerialStep::kNone, 0};  // while kFailing
    bool was_open = false;
    bool silent = false;  // the silence of the open line has been said
};

LineStory story;

void Say(const std::string& what, const std::string& text) {
    ConsoleSay("uego-display: " + what + ": " + text);
}

// A device that is simply not there (yet) after a loss is what "lost" already said.
bool StillAway(const SerialOpenResult& r) {
    return r.failed == SerialStep::kOpen && (r.error == ENOENT || r.error == ENXIO || r.error == ENODEV);
}

}  // namespace

void TellDevices(const std::string& com1, const std::string& why, const std::string& lpt1) {
    story = LineStory{};  // the program's start: nothing said yet
    ConsoleSay("uego-display: serial line " + com1 + " (" + why + "), printer " + lpt1 + " (UEGO_LPT1)");
}

void TellOpenResult(const std::string& path, const SerialOpenResult& r) {
    if (r.failed == SerialStep::kNone) {
        if (story.state != LineState::kOpen) {
            Say(path, story.was_open ? "back, reading at 9600 8N1" : "opened, reading at 9600 8N1");
            story.silent = false;  // a device opened afresh has not been silent yet
        }
        story.state = LineState::kOpen;
        story.was_open = true;
        return;
    }
    const bool news = !(story.state == LineState::kFailing && SameLineProblem(story.failure, r)) &&
                      !(story.state == LineState::kLost && StillAway(r));
    if (news) Say(path, LineOpenProblem(path, r));
    story.state = LineState::kFailing;
    story.failure = r;
}

void TellLineLost(const std::string& path) {
    Say(path, "lost (unplugged?) - the display waits for it to come back under this name");
    story.state = LineState::kLost;
}

// A device that is closed (lost, or failing to open) is silent too, but that was said already.
void TellSilence(const std::string& path) {
    if (story.state != LineState::kOpen || story.silent) return;
    Say(path, "silent - the display shows OFFLINE; is the controller powered and wired to this port?");
    story.silent = true;
}

void TellBytesAgain(const std::string& path) {
    if (!story.silent) return;
    Say(path, "receiving again - OFFLINE is over");
    story.silent = false;
}

void TellPrinterFailure(const std::string& path, int error) {
    if (error == ECANCELED) {
        Say(path, "printer: the report was given up, the display is ending");
        return;
    }
    const std::string reason = error == ETIMEDOUT ? "took no data in time (off line, or out of paper?)"
                                                  : std::strerror(error);
    Say(path, "printer: " + reason + " - the report was not printed; P tries again");
}
