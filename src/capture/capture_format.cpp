// What a capture holds: see capture_format.h.
#include "capture/capture_format.h"

const char* LineEventName(LineEvent e) {
    switch (e) {
        case LineEvent::kOpened: return "opened";
        case LineEvent::kLost: return "lost";
        case LineEvent::kReopened: return "reopened";
        case LineEvent::kEnded: return "ended";
    }
    return "?";
}
