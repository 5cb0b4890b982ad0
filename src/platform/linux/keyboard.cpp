// The keyboard: key presses in the window become PC characters (keymap.h) in the keystroke
// buffer (key_queue.h) that the program reads one character at a time, as it read the BIOS's.
// Closing the window or SIGTERM queue one Esc, so the program ends as the user's Esc would.
#include <SDL.h>

#include <cstdint>

#include "platform/linux/key_queue.h"
#include "platform/linux/keymap.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/window.h"
#include "platform/platform.h"

namespace {

// The frame hunt asks for keys after every byte. Where the display connection can be watched,
// the waits take in window events as they arrive and these questions need not ask the server;
// elsewhere they ask it at most this often (asking after every byte would cost more than
// everything else the program does).
constexpr int64_t kPumpIntervalNs = 10 * 1000000LL;
int64_t last_pump_ns = -kPumpIntervalNs;

bool break_requested = false;

void CheckSignals() {
    if (LinuxBreakSignalled()) break_requested = true;
    if (LinuxQuitSignalled()) LinuxQueueQuit();
}

void PumpIfDue() {
    CheckSignals();
    if (LinuxWindowFd() < 0 && LinuxNowNs() - last_pump_ns >= kPumpIntervalNs) LinuxPumpInput();
}

}  // namespace

void LinuxQueueQuit() { KeyQueueQuit(); }

void LinuxPumpInput() {
    CheckSignals();
    if (!SDL_WasInit(SDL_INIT_VIDEO) || LinuxScreenLost()) return;
    last_pump_ns = LinuxNowNs();

    // One pump: SDL_PollEvent would read the display connection again for every event.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_KEYDOWN: {
            PcKey key;
            const KeyAction action = MapKeyDown(e.key.keysym.sym, static_cast<SDL_Keymod>(e.key.keysym.mod), key);
            if (action == KeyAction::Key) KeyQueuePush(key.bytes, key.length);
            else if (action == KeyAction::Break) break_requested = true;
            break;
        }
        case SDL_QUIT:
            LinuxScreenQuitEvent();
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
    return break_requested || !KeyQueueEmpty();
}

uint8_t ReadKey() {
    PumpIfDue();
    return KeyQueueTake();
}

bool BreakRequested() {
    PumpIfDue();
    return break_requested;
}
