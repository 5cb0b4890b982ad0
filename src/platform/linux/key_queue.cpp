// The keystroke buffer: see key_queue.h.
#include "platform/linux/key_queue.h"

namespace {

constexpr uint8_t kEsc = 27;

struct Keystroke {
    uint8_t bytes[2];
    int length;
};

struct KeyQueue {
    Keystroke keys[kKeyQueueKeystrokes];
    int head, count;
    int taken;  // characters of the head keystroke already read
    bool quit_queued;
    bool break_asked;
};

KeyQueue queue;

void Append(const uint8_t* bytes, int length) {
    Keystroke& k = queue.keys[(queue.head + queue.count) % kKeyQueueKeystrokes];
    k.length = length;
    for (int i = 0; i < length; ++i) k.bytes[i] = bytes[i];
    ++queue.count;
}

// Esc is the way out: it is never dropped and never waits behind other keystrokes, whoever
// asks (the program ends at it, so what it passes would never be read anyway). It goes first,
// after the head only when that is half read, its scan code still to come; in a full buffer
// the newest keystroke gives way to it.
void PutEscFirst() {
    if (queue.count == kKeyQueueKeystrokes) --queue.count;
    const int at = queue.taken > 0 ? 1 : 0;
    for (int i = queue.count; i > at; --i)
        queue.keys[(queue.head + i) % kKeyQueueKeystrokes] = queue.keys[(queue.head + i - 1) % kKeyQueueKeystrokes];
    Keystroke& k = queue.keys[(queue.head + at) % kKeyQueueKeystrokes];
    k.bytes[0] = kEsc;
    k.length = 1;
    ++queue.count;
}

}  // namespace

void KeyQueuePush(const uint8_t* bytes, int length) {
    if (length < 1 || length > 2) return;
    if (length == 1 && bytes[0] == kEsc) PutEscFirst();
    else if (queue.count < kKeyQueueKeystrokes) Append(bytes, length);
}

void KeyQueueQuit() {
    if (queue.quit_queued) return;
    queue.quit_queued = true;
    PutEscFirst();
}

bool KeyQueueEmpty() { return queue.count == 0; }

bool KeyQueueHoldsEsc() {
    for (int i = 0; i < queue.count; ++i) {
        const Keystroke& k = queue.keys[(queue.head + i) % kKeyQueueKeystrokes];
        if (k.length == 1 && k.bytes[0] == kEsc) return true;
    }
    return false;
}

uint8_t KeyQueueTake() {
    if (queue.count == 0) return 0;
    const Keystroke& k = queue.keys[queue.head];
    const uint8_t b = k.bytes[queue.taken++];
    if (queue.taken == k.length) {
        queue.taken = 0;
        queue.head = (queue.head + 1) % kKeyQueueKeystrokes;
        --queue.count;
    }
    return b;
}

void KeyQueueBreak() { queue.break_asked = true; }

bool KeyQueueBreakAsked() { return queue.break_asked; }

void KeyQueueReset() { queue = {}; }
