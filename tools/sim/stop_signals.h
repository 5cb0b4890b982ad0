// The signals that ask the simulator to end: SIGINT, SIGTERM and SIGHUP. They are only noted,
// and cut a sleep short so that the main loop sees them at once; so does SIGCHLD, for a
// command that ends.
//
//   CatchStopSignals()     installs the handlers (no SA_RESTART: sleeps return early)
//   StopSignalsSeen()      how many have come since the start
//   LastStopSignal()       the number of the latest one (0 before any)
#pragma once

void CatchStopSignals();
int StopSignalsSeen();
int LastStopSignal();
