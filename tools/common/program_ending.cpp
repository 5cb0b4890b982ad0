// How a run ends around the program behind it: see program_ending.h.
#include "common/program_ending.h"

#include <signal.h>

void PassStopSignal(pid_t pid, ProgramEnding& e, int sig, int64_t now_ns) {
    if (pid <= 0) return;
    if (e.passed_on) {
        kill(pid, SIGKILL);
        return;
    }
    kill(pid, sig);
    e.passed_on = true;
    e.kill_at = now_ns + kProgramGraceNs;
}

void EndGraceIfDue(pid_t pid, ProgramEnding& e, int64_t now_ns) {
    if (pid <= 0 || now_ns < e.kill_at) return;
    kill(pid, SIGKILL);
    e.kill_at = kProgramNever;
}
