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


// Esc is the way out: it is never dropped, whoever asks. The newest keystroke gives way to it
// (never the head, which may be half read, its scan code still to come).
void AppendEsc() {
    if (queue.count == kKeyQueueKeystrokes) --queue.count;
    const uint8_t esc = kEsc;
    Append(&esc, 1);
}

}  // namespace

void KeyQueuePush(const uint8_t* bytes, int length) {
    if (length < 1 || length > 2) return;
    if (length == 1 && bytes[0] == kEsc) AppendEsc();
    else if (queue.count < kKeyQueueKeystrokes) Append(bytes, length);
}

void KeyQueueQuit() {
    if (queue.quit_queued) return;
    queue.quit_queued = true;
    AppendEsc();
}

bool KeyQueueEmpty() { return queue.count == 0; }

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
