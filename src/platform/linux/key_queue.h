// The keys waiting to be read, held as the PC's BIOS keyboard buffer held them: 15 keystrokes,
// further ones dropped while it is full. The display takes one character a pass, so a burst of
// typing can keep Esc waiting no longer than those 15 passes, about 1.7 s. Esc itself, the way
// out, is never dropped: when the buffer is full it takes the newest keystroke's place.
//
//   KeyQueuePush(bytes, length)  one keystroke: a character (length 1), or 0 and a scan code
//                                (length 2), which go in whole or not at all
//   KeyQueueQuit()               one Esc (once per run, however often asked), let in as above
//   KeyQueueEmpty()              nothing waits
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
uint8_t KeyQueueTake();
void KeyQueueBreak();
bool KeyQueueBreakAsked();
void KeyQueueReset();
