// The signals that ask the simulator to end: see stop_signals.h.
#include "sim/stop_signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t g_seen = 0;
volatile sig_atomic_t g_last = 0;

void OnStop(int sig) {
    g_last = sig;
    g_seen = g_seen + 1;
}

void OnChild(int) {}

void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = sig == SIGCHLD ? SA_NOCLDSTOP : 0;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchStopSignals() {
    Catch(SIGINT, OnStop);
    Catch(SIGTERM, OnStop);
    Catch(SIGHUP, OnStop);
    Catch(SIGCHLD, OnChild);
}

int StopSignalsSeen() { return g_seen; }
int LastStopSignal() { return g_last; }
