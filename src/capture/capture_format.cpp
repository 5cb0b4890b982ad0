// What a capture holds: see capture_format.h.
#include "capture/capture_format.h"

const char* LineEventName(LineEvent e) {
    switch (e) {
        case LineEvent::Opened: return "opened";
        case LineEvent::Lost: return "lost";
        case LineEvent::Reopened: return "reopened";
        case LineEvent::Ended: return "ended";
    }
    return "?";
}
