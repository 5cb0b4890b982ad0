// How a run ends around the program behind it (the simulator's --exec, the taps of record and
// bridge): one rule, so that all three pass a signal on, kill after the grace and wait alike.
//
//   PassStopSignal(pid, e, sig, now_ns)   the first stop signal is passed on to the program and
//                                         starts the grace; a later one kills it (SIGKILL)
//   EndGraceIfDue(pid, e, now_ns)         SIGKILL once the grace is over
//
// Both do nothing without a program (pid <= 0): kill(-1, ...) would reach every process of
// the user, and the caller ends the run itself.
#pragma once

#include <sys/types.h>

#include <cstdint>

inline constexpr int64_t kProgramGraceNs = 5 * 1000000000LL;  // for the program to end once signalled
inline constexpr int64_t kProgramNever = INT64_MAX;

struct ProgramEnding {
    bool passed_on = false;  // a stop signal was passed on: the program should be ending
    int64_t kill_at = kProgramNever;
};

void PassStopSignal(pid_t pid, ProgramEnding& e, int sig, int64_t now_ns);
void EndGraceIfDue(pid_t pid, ProgramEnding& e, int64_t now_ns);
