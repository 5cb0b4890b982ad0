// Every wait of the program: the picture is brought up to date, then the process sleeps in one
// ppoll() on the sensor line (or the printer), the display connection and the signal pipe until
// the deadline.
#include <poll.h>
#include <time.h>

#include "platform/linux/linux_platform.h"
#include "platform/linux/service_notify.h"
#include "platform/platform.h"

namespace {

// Without the display connection's descriptor, window events can only be noticed by waking
// now and then; with it, this only bounds how late a re-opening of the line is tried.
constexpr int64_t kBlindWakeNs = 20 * 1000000LL;
constexpr int64_t kLongestSleepNs = 250 * 1000000LL;
// Even with nothing seen on the connection, the window's events are taken in this often.
constexpr int64_t kPumpAtLeastEveryNs = 1000 * 1000000LL;
int64_t last_pump_ns = -kPumpAtLeastEveryNs;

void Pump() {
    last_pump_ns = LinuxNowNs();
    LinuxPumpInput();
}

}  // namespace

void LinuxServeWindow() {
    LinuxScreenPresent();
    // Every wait passes here, so a loop that stops running stops the watchdog's beat.
    NotifyAlive(LinuxNowNs());
    // Talking to the display server (a present) can leave its events read but not yet taken,
    // where ppoll would not see them; otherwise a pump would find nothing and only cost reads
    // of an empty socket.
    if (LinuxWindowFd() < 0 || LinuxScreenEventsQueued() || LinuxNowNs() - last_pump_ns >= kPumpAtLeastEveryNs) Pump();
}

void LinuxWait(int64_t until_ns, int fd, short events) {
    LinuxServeWindow();
    const int window_fd = LinuxWindowFd();

    pollfd fds[3];
    int n = 0;
    fds[n++] = {LinuxSignalFd(), POLLIN, 0};
    if (fd >= 0) fds[n++] = {fd, events, 0};
    if (window_fd >= 0) fds[n++] = {window_fd, POLLIN, 0};

    int64_t sleep_ns = until_ns - LinuxNowNs();
    if (sleep_ns <= 0) return;
    const int64_t cap = window_fd >= 0 ? kLongestSleepNs : kBlindWakeNs;
    if (sleep_ns > cap) sleep_ns = cap;
    const timespec ts = {static_cast<time_t>(sleep_ns / 1000000000), static_cast<long>(sleep_ns % 1000000000)};
    ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr);
    if (fds[0].revents & POLLIN) LinuxSignalsDrain();
    if (window_fd >= 0 && (fds[n - 1].revents & (POLLIN | POLLHUP | POLLERR))) Pump();
}

void WaitPastTick(uint32_t target) {
    while (!TickAfter(TickCount(), target)) LinuxWait(LinuxTickStartNs(target + 1), -1);
}

void DelayMs(int ms) {
    const int64_t until = LinuxNowNs() + static_cast<int64_t>(ms > 0 ? ms : 0) * 1000000;
    while (LinuxNowNs() < until) LinuxWait(until, -1);
}
