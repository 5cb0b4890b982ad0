// What happened, waiting to be reported: see events.h. Keys come at human speed and the caller
// takes them at every wait, so a small ring is plenty; a burst beyond it loses the newest keys,
// as a full keyboard buffer would.
#include "window/events.h"

namespace {

constexpr int kEvents = 64;

struct Events {
    WindowEvent ring[kEvents];
    int head, count;
};

Events events = {};

}  // namespace

void QueueWindowEvent(const WindowEvent& event) {
    if (events.count == kEvents) {
        if (event.kind != WindowEventKind::kLost && event.kind != WindowEventKind::kCloseAsked) return;
        events.ring[(events.head + kEvents - 1) % kEvents] = event;  // the newest gives way
        return;
    }
    events.ring[(events.head + events.count) % kEvents] = event;
    ++events.count;
}

bool TakeWindowEvent(WindowEvent* event) {
    if (events.count == 0) return false;
    *event = events.ring[events.head];
    events.head = (events.head + 1) % kEvents;
    --events.count;
    return true;
}

bool WindowEventsWaiting() { return events.count > 0; }

void ClearWindowEvents() { events = {}; }
