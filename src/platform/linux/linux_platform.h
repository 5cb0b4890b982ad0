// What the parts of the Linux platform share with each other (never seen by portable code).
//
//   LinuxNowNs()                 CLOCK_MONOTONIC nanoseconds since the platform started
//   LinuxTickStartNs(tick)       the moment TickCount() next becomes tick (counting on from now)
//   LinuxWindowStart()           connects to the display server and opens the window, once
//                                (PlatformStart does, before the sensor line is opened); false,
//                                said on stderr, when there is none
//   LinuxWindowFailed()          the window was tried and could not be opened
//   LinuxServeWindow()           shows the raster if it changed and takes in the window events
//                                already received, without waiting
//   LinuxWait(until_ns, fd, events)  LinuxServeWindow(), then sleeps until until_ns, until fd
//                                (if >= 0) is ready for events (readable unless told) or hangs
//                                up, or until a window event or signal arrives; callers loop
//   LinuxPumpInput()             the window's events into the key queue, without waiting: keys,
//                                a close (one Esc), a lost display server (said once, one Esc)
//   LinuxWindowFd()              the display connection's descriptor, -1 when not known or lost
//   LinuxScreenPresent()         copies the changed part of the raster into the window; true
//                                when it did (the display connection may then hold events)
//   LinuxScreenEventsQueued()    events of the display connection read but not yet taken (no
//                                I/O)
//   LinuxNameSerialDevice(path)  the serial device the command line names (nullptr: none),
//                                before the line is opened
//   LinuxPrinterStart()          opens the printer stream named by UEGO_LPT1
//   LinuxPrinterPath()           the printer's path, once started
//   LinuxBellStart()             reads UEGO_BELL_TONE, a value it cannot use said on stderr
//   LinuxSignals*                SIGINT = break, SIGTERM/SIGHUP = quit; a pipe wakes the waits
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>

int64_t LinuxNowNs();
int64_t LinuxTickStartNs(uint32_t tick);

bool LinuxWindowStart();
bool LinuxWindowFailed();
void LinuxServeWindow();
void LinuxWait(int64_t until_ns, int fd, short events = POLLIN);
void LinuxPumpInput();

int LinuxWindowFd();
bool LinuxScreenPresent();
bool LinuxScreenEventsQueued();

void LinuxNameSerialDevice(const char* path);

void LinuxPrinterStart();
const std::string& LinuxPrinterPath();

void LinuxBellStart();

void LinuxSignalsInstall();
int LinuxSignalFd();
void LinuxSignalsDrain();
bool LinuxBreakSignalled();
bool LinuxQuitSignalled();
