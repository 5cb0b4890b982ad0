// The keyboard: key presses in the window become PC characters (keymap.h) in a queue that the
// program reads one character at a time, as it read the BIOS keyboard buffer. Closing the
// window or SIGTERM queue one Esc, so the program ends as the user's Esc would end it.
#include <SDL.h>

#include <cstdint>

#include "platform/linux/keymap.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/window.h"
#include "platform/platform.h"

namespace {

// Like the BIOS buffer, a full queue drops further keys rather than the oldest ones.
constexpr int kQueueSize = 64;

// The frame hunt asks for keys after every byte. Where the display connection can be watched,
// the waits take in window events as they arrive and these questions need not ask the server;
// elsewhere they ask it at most this often (asking after every byte would cost more than
// everything else the program does).
constexpr int64_t kPumpIntervalNs = 10 * 1000000LL;
int64_t last_pump_ns = -kPumpIntervalNs;

struct KeyQueue {
    uint8_t bytes[kQueueSize];
    int head, count;
    bool break_requested;
    bool quit_queued;
};

KeyQueue keys;

void Push(uint8_t b) {
    if (keys.count == kQueueSize) return;
    keys.bytes[(keys.head + keys.count) % kQueueSize] = b;
    ++keys.count;
}

// A two-byte key goes in whole or not at all, so a scan code never arrives without its 0.
void PushKey(const PcKey& key) {
    if (keys.count + key.length > kQueueSize) return;
    for (int i = 0; i < key.length; ++i) Push(key.bytes[i]);
}

void CheckSignals() {
    if (LinuxBreakSignalled()) keys.break_requested = true;
    if (LinuxQuitSignalled()) LinuxQueueQuit();
}

void PumpIfDue() {
    CheckSignals();
    if (LinuxWindowFd() < 0 && LinuxNowNs() - last_pump_ns >= kPumpIntervalNs) LinuxPumpInput();
}

}  // namespace

void LinuxQueueQuit() {
    if (keys.quit_queued) return;
    keys.quit_queued = true;
    // The quit must get through even when the queue is full of unread keys.
    if (keys.count == kQueueSize) --keys.count;
    Push(27);
}

void LinuxPumpInput() {
    CheckSignals();
    if (!SDL_WasInit(SDL_INIT_VIDEO) || LinuxScreenLost()) return;
    last_pump_ns = LinuxNowNs();

    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN: {
            PcKey key;
            const KeyAction action = MapKeyDown(e.key.keysym.sym, static_cast<SDL_Keymod>(e.key.keysym.mod), key);
            if (action == KeyAction::Key) PushKey(key);
            else if (action == KeyAction::Break) keys.break_requested = true;
            break;
        }
        case SDL_QUIT:
            LinuxQueueQuit();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) LinuxQueueQuit();
            else LinuxScreenEvent(e);
            break;
        default:
            break;
        }
    }
}

bool KeyWaiting() {
    PumpIfDue();
    return keys.break_requested || keys.count > 0;
}

uint8_t ReadKey() {
    PumpIfDue();
    if (keys.count == 0) return 0;
    const uint8_t b = keys.bytes[keys.head];
    keys.head = (keys.head + 1) % kQueueSize;
    --keys.count;
    return b;
}

bool BreakRequested() {
    PumpIfDue();
    return keys.break_requested;
}
