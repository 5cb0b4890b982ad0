// What the taps on the controller's line share (record, bridge): the program behind the tap,
// fed on a pseudo-terminal of its own, and how a run ends around it. One set of rules, so that
// both pass a signal on, kill after the grace and give the program's exit code alike.
//
//   NeverALine(path, reason)        a path that can never be a serial line (a directory, a
//                                   regular file, a FIFO): nothing to wait for. A missing one
//                                   may yet be an adapter plugged in
//   OpenTapSignals(t)               SIGINT, SIGTERM, SIGHUP and SIGCHLD blocked and read from
//                                   t.signals (a signalfd); false with errno set
//   StartTapProgram(t, exec, err)   the pseudo-terminal made and exec run behind it
//                                   (UEGO_COM1 names it); kExitOk, kExitFailure (no terminal)
//                                   or kExitCannotRun, err saying why
//   ForwardToProgram(t, bytes, n)   bytes passed on at once; those its terminal cannot take
//                                   are lost, as on a real line
//   DrainProgram(t)                 what the program wrote on its line, read and dropped, so
//                                   that its writes never block it
//   TakeTapSignals(t, e, now_ns)    the signals that came: without a program a stop signal
//                                   ends the run (code 0); with one, they go to PassStopSignal
//                                   (common/program_ending.h). The program's end ends the run
//                                   with its code; EndGraceIfDue(t.pid, e.program, now_ns)
//                                   kills it once the grace is over
//   CloseTapProgram(t)              the terminal closed (the program sees its line hang up)
//                                   and the signal descriptor with it
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/program_ending.h"
#include "common/pty_port.h"

struct TapProgram {
    PtyPort pty;
    pid_t pid = -1;    // the program behind the tap while it runs, else -1
    int signals = -1;  // signalfd of the stop signals and SIGCHLD
};

// How the run is ending.
struct TapEnding {
    bool stop = false;  // done: leave the loop
    int code = 0;
    ProgramEnding program;
};

bool NeverALine(const std::string& path, std::string& reason);
bool OpenTapSignals(TapProgram& t);
int StartTapProgram(TapProgram& t, const std::vector<std::string>& exec, std::string& error);
void ForwardToProgram(TapProgram& t, const uint8_t* bytes, size_t n);
void DrainProgram(TapProgram& t);
void TakeTapSignals(TapProgram& t, TapEnding& e, int64_t now_ns);
void CloseTapProgram(TapProgram& t);
