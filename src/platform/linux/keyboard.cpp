// The keyboard: key presses in the window become PC characters (keymap.h, screen.cpp) in the
// keystroke buffer (key_queue.h) that the program reads one character at a time, as it read the
// BIOS's. SIGTERM queues one Esc, so the program ends as the user's Esc would; SIGINT is the break.
#include <cstdint>

#include "platform/linux/key_queue.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

// The frame hunt asks for keys after every byte. Where the display connection can be watched,
// the waits take in window events as they arrive and these questions need not ask the server;
// elsewhere they ask it at most this often (asking after every byte would cost more than
// everything else the program does).
constexpr int64_t kPumpIntervalNs = 10 * 1000000LL;
int64_t last_pump_ns = -kPumpIntervalNs;

void TakeIn() {
    if (LinuxBreakSignalled()) KeyQueueBreak();
    if (LinuxQuitSignalled()) KeyQueueQuit();
    if (LinuxWindowFd() < 0 && LinuxNowNs() - last_pump_ns >= kPumpIntervalNs) {
        last_pump_ns = LinuxNowNs();
        LinuxPumpInput();
    }
}

}  // namespace

bool KeyWaiting() {
    TakeIn();
    return KeyQueueBreakAsked() || !KeyQueueEmpty();
}

uint8_t ReadKey() {
    TakeIn();
    return KeyQueueTake();
}

bool BreakRequested() {
    TakeIn();
    return KeyQueueBreakAsked();
}
