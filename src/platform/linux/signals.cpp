// Signals: SIGINT is the break request, SIGTERM and SIGHUP end the program as Esc does, SIGPIPE
// is ignored (a printer pipe without a reader is a failed line, not the end). Handlers only set
// flags and write to a pipe, which wakes any wait at once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

#include "platform/linux/linux_platform.h"

namespace {

volatile sig_atomic_t break_signalled = 0;
volatile sig_atomic_t quit_signalled = 0;
int wake_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    if (sig == SIGINT) break_signalled = 1;
    else quit_signalled = 1;
    const char b = 0;
    const int saved = errno;
    if (write(wake_pipe[1], &b, 1) < 0) {
    }  // a full pipe already wakes the wait
    errno = saved;
}

}  // namespace

void LinuxSignalsInstall() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int LinuxSignalFd() { return wake_pipe[0]; }

void LinuxSignalsDrain() {
    char buf[64];
    if (wake_pipe[0] >= 0)
        while (read(wake_pipe[0], buf, sizeof buf) > 0) {
        }
}

bool LinuxBreakSignalled() { return break_signalled != 0; }
bool LinuxQuitSignalled() { return quit_signalled != 0; }
