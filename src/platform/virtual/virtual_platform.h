// The simulated machine behind platform.h, for tests and tools.
//
// Time is simulated and jumps straight to the next thing that matters (a byte's arrival, a
// deadline, the end of a pause), so minutes of operation take milliseconds and every run gives
// the same result. A scenario is scripted before (or between) runs of the program:
//
//   VirtualReset();                                  // time 0, silent line, no keys, good printer
//   VirtualSendFrames(0, {0x22, 0x93, 0xC8, 0x82}, 50);   // 50 frames back to back from t = 0
//   VirtualKey(3000, 'L');                           // L pressed at 3 s
//   VirtualKey(9000, 27);                            // Esc at 9 s
//   int code = RunProgram();
//
// The line behaves like a Linux tty: bytes complete one after another at the 9600-baud pace
// (VirtualByteNs each), queue until taken, and SerialDiscardInput drops all that completed.
// A run can never hang a test: once simulated time passes the time limit, a break request
// is raised, which ends the program with exit code 255 at its next key read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pc_machine.h"
#include "platform/platform.h"

inline constexpr int64_t kVirtualByteNs = kPcByteNs;  // the simulated line keeps the real one's pace

void VirtualReset();

// Time.
int64_t VirtualNowNs();
double VirtualNowMs();
int64_t VirtualTickStartNs(uint32_t tick);    // the moment TickCount() becomes tick
void VirtualSetTimeLimitMs(double limit_ms);  // default: 24 simulated hours
void VirtualAdvanceMs(double ms);             // moves time on outside the program

// Sensor line. Bytes sent at t complete at t + VirtualByteNs, t + 2 VirtualByteNs, ...;
// a burst that starts before the previous one has finished is queued after it.
void VirtualSend(double at_ms, const std::vector<uint8_t>& bytes);
void VirtualSendFrames(double at_ms, std::initializer_list<uint8_t> frame, int count);
void VirtualSendAtNs(int64_t at_ns, const std::vector<uint8_t>& bytes);
void VirtualSendAtNs(int64_t at_ns, const uint8_t* bytes, size_t count);
int64_t VirtualLineBusyUntilNs();  // when the last scripted byte completes
// A line fed as it is read, so a long recording need not be held: before the line is looked at
// for bytes due by a moment, feed(context, until_ns) is called with a later one and sends
// (VirtualSendAtNs) every burst that starts by until_ns, in order. VirtualReset removes it.
void VirtualFeedLine(void (*feed)(void* context, int64_t until_ns), void* context);
bool VirtualLineOpened();  // opened and not yet closed
bool VirtualDtr();
bool VirtualRts();
int64_t VirtualBytesTaken();
int64_t VirtualBytesDiscarded();

// Keyboard: keys pressed at a moment, in order. Extended keys are two characters, 0 and code.
void VirtualKey(double at_ms, uint8_t character);
void VirtualExtendedKey(double at_ms, uint8_t scan_code);
void VirtualKeys(double at_ms, const std::string& characters);
void VirtualBreak(double at_ms);
int VirtualKeysPending();  // pressed by now and not yet read

// Printer: lines are recorded; from line number `from` (1 = the first line of the run) to
// `through` every write fails (0 = no failure; through 0 = to the end).
void VirtualPrinterFail(int from, int through = 0);
const std::string& VirtualPrinterBytes();
int VirtualPrinterLinesAttempted();

int VirtualBellCount();

// Screen: the raster itself, as the surface drew it.
void VirtualScreenFailsToOpen(bool fails);
// The display server goes away at that moment: as on Linux, an Esc is queued for the program,
// and ScreenClose reports the loss.
void VirtualScreenLost(double at_ms);
bool VirtualScreenIsOpen();
const ScreenRaster* VirtualScreen();
// The picture on the screen at a moment: copied into `into` the first time simulated time
// reaches at_ns while the screen is open (what the program draws later is not in it).
void VirtualSnapshotAt(int64_t at_ns, ScreenRaster* into);
bool VirtualSnapshotTaken();
