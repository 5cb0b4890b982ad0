// Window keys as a PC keyboard's BIOS would report them.
//
//   MapKeyDown(sym, mods, key) one key press (or repeat) as what the program reads, from the
//                              key's symbol without Shift (X11's and xkbcommon's keysyms, the
//                              same numbers) and the window's kMod* bits:
//                              kKey with a character (length 1) or 0 then a scan code
//                              (length 2); kBreak for Ctrl+Pause and Ctrl+C; kNone for keys
//                              that give nothing (modifiers alone, unmapped keys).
//
// Symbols follow US shifting whatever the desktop layout; letters follow the layout's
// letters. Precedence is the BIOS's: Alt over Ctrl over Shift.
#pragma once

#include <cstdint>

#include "window/window.h"

struct PcKey {
    uint8_t bytes[2];
    int length;  // 0 = the event gives no key; 1 = a character; 2 = 0 then a scan code
};

enum class KeyAction { kNone, kKey, kBreak };

KeyAction MapKeyDown(uint32_t sym, unsigned mods, PcKey& key);
