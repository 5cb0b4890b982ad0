// What the parts of the Linux platform share with each other (never seen by portable code).
//
//   LinuxNowNs()                 CLOCK_MONOTONIC nanoseconds since the platform started
//   LinuxTickStartNs(tick)       the moment TickCount() next becomes tick (counting on from now)
//   LinuxServeWindow()           shows the raster if it changed and takes in the window events
//                                already received, without waiting
//   LinuxWait(until_ns, fd)      LinuxServeWindow(), then sleeps until until_ns, until fd (if
//                                >= 0) is readable or hangs up, or until a window event or
//                                signal arrives; callers loop
//   LinuxPumpInput()             window events and signals into the key queue, without waiting
//   LinuxQueueQuit()             queues one Esc (once), so the program ends as the user's Esc would
//   LinuxWindowFd()              the display connection's descriptor, -1 when not known or lost
//   LinuxScreenLost()            the display connection is gone: nothing is shown or asked of it
//                                again, and a quit is queued, so the loop ends as after Esc
//   LinuxScreenPresent()         copies the changed part of the raster into the window; true
//                                when it did (the display connection may then hold events)
//   LinuxScreenEventsQueued()    events of the display connection read but not yet taken (no
//                                I/O); true where that cannot be known
//   LinuxPrinterStart()          opens the printer stream named by UEGO_LPT1
//   LinuxPrinterPath()           the printer's path, once started
//   LinuxSignals*                SIGINT = break, SIGTERM/SIGHUP = quit; a pipe wakes the waits
#pragma once

#include <cstdint>
#include <string>

int64_t LinuxNowNs();
int64_t LinuxTickStartNs(uint32_t tick);

void LinuxServeWindow();
void LinuxWait(int64_t until_ns, int fd);
void LinuxPumpInput();
void LinuxQueueQuit();

int LinuxWindowFd();
bool LinuxScreenLost();
bool LinuxScreenPresent();
bool LinuxScreenEventsQueued();

void LinuxPrinterStart();
const std::string& LinuxPrinterPath();

void LinuxSignalsInstall();
int LinuxSignalFd();
void LinuxSignalsDrain();
bool LinuxBreakSignalled();
bool LinuxQuitSignalled();
