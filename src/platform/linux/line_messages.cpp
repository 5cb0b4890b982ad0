// The display's account of its serial line: see line_messages.h.
#include "platform/linux/line_messages.h"

#include <cerrno>
#include <cstring>

#include "console/console_out.h"

namespace {

bool silent = false;  // the silence of the open line has been said

void Say(const std::string& what, const std::string& text) { ConsoleSay("uego-display: " + what + ": " + text); }

}  // namespace

void TellDevices(const std::string& com1, const std::string& why, const std::string& lpt1) {
    silent = false;  // the program's start: nothing said yet
    ConsoleSay("uego-display: serial line " + com1 + " (" + why + "), printer " + lpt1 + " (UEGO_LPT1)");
}

void TellLineNews(const ReopeningLine& l, LineNews news) {
    switch (news) {
        case LineNews::kNone: return;
        case LineNews::kOpened:
        case LineNews::kBack:
            Say(l.path, news == LineNews::kBack ? "back, reading at 9600 8N1" : "opened, reading at 9600 8N1");
            silent = false;  // a device opened afresh has not been silent yet
            return;
        case LineNews::kFailing: Say(l.path, l.reason); return;
        case LineNews::kLost:
            Say(l.path, "lost (unplugged?) - the display waits for it to come back under this name");
            return;
    }
}

// A device that is closed (lost, or failing to open) is silent too, but that was said already.
void TellSilence(const ReopeningLine& l) {
    if (l.state != LineState::kOpen || silent) return;
    Say(l.path, "silent - the display shows OFFLINE; is the controller powered and wired to this port?");
    silent = true;
}

void TellBytesAgain(const std::string& path) {
    if (!silent) return;
    Say(path, "receiving again - OFFLINE is over");
    silent = false;
}

void TellPrinterFailure(const std::string& path, int error) {
    if (error == ECANCELED) {
        Say(path, "printer: the report was given up, the display is ending");
        return;
    }
    const std::string reason =
        error == ETIMEDOUT ? "took no data in time (off line, or out of paper?)" : std::strerror(error);
    Say(path, "printer: " + reason + " - the report was not printed; P tries again");
}
