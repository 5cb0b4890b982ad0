// The keys waiting to be read, held as the PC's BIOS keyboard buffer held them: 15 keystrokes,
// further ones dropped while it is full. The display takes one character a pass. Esc itself,
// the way out, is never dropped and never waits behind the others (15 passes, up to 1.7 s,
// would be too long): it goes first, and when the buffer is full the newest keystroke gives
// way to it.
//
//   KeyQueuePush(bytes, length)  one keystroke: a character (length 1), or 0 and a scan code
//                                (length 2), which go in whole or not at all
//   KeyQueueQuit()               one Esc (once per run, however often asked), put first as above
//   KeyQueueEmpty()              nothing waits
//   KeyQueueHoldsEsc()           an Esc (typed, or the quit) waits to be read
//   KeyQueueTake()               the next character; 0 when nothing waits
//   KeyQueueBreak()              the break request (Ctrl+Break, Ctrl+C, SIGINT): kept apart
//                                from the keystrokes, never dropped
//   KeyQueueBreakAsked()         the break has been requested
//   KeyQueueReset()              empty, no break, and a quit may be queued again
#pragma once

#include <cstdint>

inline constexpr int kKeyQueueKeystrokes = 15;

void KeyQueuePush(const uint8_t* bytes, int length);
void KeyQueueQuit();
bool KeyQueueEmpty();
bool KeyQueueHoldsEsc();
uint8_t KeyQueueTake();
void KeyQueueBreak();
bool KeyQueueBreakAsked();
void KeyQueueReset();
