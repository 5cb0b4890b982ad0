// The platform seam: everything the portable program knows of the outside world.
//
//   PlatformStart()            keyboard, console, printer stream and graphics facility made ready
//   TickCount()                timer ticks since start (65,536 / 1,193,182 s each, about 54.925 ms)
//   WaitPastTick(t)            returns at the first moment TickCount() is past t (wrap-safe)
//   DelayMs(ms)                a plain pause; reads neither the line nor the keys
//   SerialOpen()               the sensor line: 9600 8N1 raw, no flow control, DTR on, RTS off
//   SerialClose()              the normal exit: DTR off, the device's own settings as found at
//                              the open put back, the device let go
//   SerialAwaitByte(deadline)  true as soon as a received byte is ready; false once TickCount()
//                              is past deadline with none. Data is tested first, so a byte that
//                              is ready when the deadline has passed is still reported.
//   SerialTakeByte()           the oldest received byte; only after SerialAwaitByte said true
//   SerialDiscardInput()       drops every byte received and not yet taken
//   KeyWaiting()               a key (or a break request) is waiting; leaves it waiting
//   ReadKey()                  takes one character; keys without one come as 0, then a scan code
//   BreakRequested()           Ctrl-Break (or the platform's interrupt) has been asked for
//   ScreenOpen(raster)         0 when the raster can be shown; from then on it is shown whenever
//                              the program waits, if it changed
//   ScreenClose()              the picture goes away; 0, or non-zero when the display it was
//                              shown on had been lost (a display server gone: a failure)
//   PrinterWriteLine(p, n)     hands one whole line to the printer; its I/O result, 0 = success
//   ConsoleBell()              sounds the bell once
//
// Two implementations exist and are chosen at link time: platform/linux for the real program,
// platform/virtual (simulated time, scripted line, keys and printer) for tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

inline constexpr int kMaxChangedAreas = 8;

struct ChangedArea {
    int x1, y1, x2, y2;  // corners included
};

// The picture: pixels, background and changed areas are written by the graphics surface
// (display/); the platform reads them and empties the changed list once it has shown them.
struct ScreenRaster {
    uint8_t pixel[kScreenHeight][kScreenWidth];  // colour numbers 0..15
    uint8_t background;                          // the colour whose look colour 0 takes
    // Areas changed since the platform last showed the raster (a few separate ones, so that a
    // pass which touches two corners of the screen does not copy everything between them).
    ChangedArea changed[kMaxChangedAreas];
    int changed_count;
};

void PlatformStart();

uint32_t TickCount();
void WaitPastTick(uint32_t target);
void DelayMs(int ms);

void SerialOpen();
void SerialClose();
bool SerialAwaitByte(uint32_t deadline);
uint8_t SerialTakeByte();
void SerialDiscardInput();

bool KeyWaiting();
uint8_t ReadKey();
bool BreakRequested();

int ScreenOpen(ScreenRaster* raster);
int ScreenClose();

int PrinterWriteLine(const char* bytes, size_t length);

void ConsoleBell();

// True when tick a comes after tick b, also across a wrap of the 32-bit count.
inline bool TickAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }
