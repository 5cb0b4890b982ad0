// What the taps on the controller's line share: see tap.h.
#include "log/record/tap.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/child_program.h"
#include "log/common/commands.h"

bool NeverALine(const std::string& path, std::string& reason) {
    struct stat st;
    // A path that stat can't read gives false as well, so a device not yet plugged in is not ruled
    // out.
    if (stat(path.c_str(), &st) != 0 || S_ISCHR(st.st_mode)) return false;
    reason = S_ISDIR(st.st_mode) ? "is a directory, not a serial device" : "not a serial device";
    return true;
}

bool OpenTapSignals(TapProgram& t) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, s);
    // Blocked before the signalfd is made: a signal that isn't blocked would take its usual action
    // instead of waiting to be read from the descriptor.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    t.signals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    return t.signals >= 0;
}

int StartTapProgram(TapProgram& t, const std::vector<std::string>& exec, std::string& error) {
    // The terminal comes first because StartCommand is handed its device name.
    if (!OpenPtyPort(t.pty, error)) return kExitFailure;
    if (!StartCommand(exec, t.pty.device, t.pid, error)) {
        t.pid = -1;
        return kExitCannotRun;
    }
    return kExitOk;
}

void ForwardToProgram(TapProgram& t, const uint8_t* bytes, size_t n) {
    if (t.pty.master >= 0) WritePtyPort(t.pty, bytes, n);
}

void DrainProgram(TapProgram& t) {
    uint8_t buf[256];
    while (read(t.pty.master, buf, sizeof buf) > 0) {
    }
}

void TakeTapSignals(TapProgram& t, TapEnding& e, int64_t now_ns) {
    signalfd_siginfo si;
    while (read(t.signals, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        const int sig = static_cast<int>(si.ssi_signo);
        // Several children's ends can merge into one SIGCHLD, so the signal itself tells nothing;
        // CommandEnded is asked below, on every call.
        if (sig == SIGCHLD) continue;
        if (t.pid <= 0) {
            e.stop = true;
        } else {
            PassStopSignal(t.pid, e.program, sig, now_ns);
        }
    }
    int code = 0;
    // Asked after the signals are passed on, while t.pid is still the program's. Setting it to -1
    // then keeps later signals from a process number the system may reuse, and kProgramNever takes
    // back a kill already planned.
    if (t.pid > 0 && CommandEnded(t.pid, code)) {
        t.pid = -1;
        e.stop = true;
        e.code = code;
        e.program.kill_at = kProgramNever;
    }
}

void CloseTapProgram(TapProgram& t) {
    ClosePtyPort(t.pty);
    // With signals set back to -1, a second call doesn't close a descriptor number that may belong
    // to something else by then.
    if (t.signals >= 0) close(t.signals);
    t.signals = -1;
}
